#!/usr/bin/env python3
"""Writes the test vectors of the zlib and xz decoders.

Python's zlib and lzma modules produce the compressed inputs; a few xz
streams are assembled here by hand around raw LZMA2 data, so that block
headers, indexes and chunk kinds the encoder never writes can be tried.

Output: one file of records, each
  name-length (1 byte) name kind (1 byte)
  input-length (4 bytes LE) input  output-length (4 bytes LE) output
Kinds: 'z' zlib stream that inflates to output, 'Z' zlib stream that must
fail; 'x' xz stream that decodes to output, 'X' xz stream that must fail.
"""

import hashlib
import lzma
import random
import struct
import sys
import zlib

WORDS = (b"the of and to in is was for on that with as by at from debug line info "
         b"abbrev ranges str addr function inline unit compile producer language "
         b"file directory column discriminator sequence opcode").split()


def text(rng, size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:size])


def deflate(data, level=6, wbits=15, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
    return c.compress(data) + c.flush()


def flushed(pieces, level=6):
    """One zlib stream with sync and full flushes between pieces."""
    c = zlib.compressobj(level)
    out = b""
    for i, piece in enumerate(pieces):
        out += c.compress(piece)
        out += c.flush(zlib.Z_SYNC_FLUSH if i % 2 == 0 else zlib.Z_FULL_FLUSH)
    return out + c.flush(), b"".join(pieces)


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def crc32(data):
    return struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def block_header(dict_byte=0x16, compressed=None, uncompressed=None, filters=None):
    flags = 0
    fields = b""
    if compressed is not None:
        flags |= 0x40
        fields += varint(compressed)
    if uncompressed is not None:
        flags |= 0x80
        fields += varint(uncompressed)
    if filters is None:
        filters = b"\x21\x01" + bytes([dict_byte])
    body = bytes([flags]) + fields + filters
    size = (1 + len(body) + 4 + 3) // 4 * 4
    body = body + b"\0" * (size - 4 - 1 - len(body))
    head = bytes([size // 4 - 1]) + body
    return head + crc32(head)


def index_and_footer(records, flags):
    """The index of an xz stream with RECORDS (unpadded size, uncompressed
    size) and the stream footer for the stream FLAGS."""
    index = b"\0" + varint(len(records))
    for u, n in records:
        index += varint(u) + varint(n)
    index = pad4(index)
    index += crc32(index)
    backward = struct.pack("<I", len(index) // 4 - 1)
    return index + crc32(backward + flags) + backward + flags + b"YZ"


def xz_stream(lzma2, output, check=1, header=None, records=None, tail=b""):
    """Assembles an xz stream around raw LZMA2 data (check 0 or 1)."""
    flags = bytes([0, check])
    stream = b"\xfd7zXZ\0" + flags + crc32(flags)
    if header is None:
        header = block_header()
    block = pad4(header + lzma2)
    check_bytes = crc32(output) if check == 1 else b""
    block += check_bytes
    unpadded = len(header) + len(lzma2) + len(check_bytes)
    if records is None:
        records = [(unpadded, len(output))]
    return stream + block + index_and_footer(records, flags) + tail


def xz_blocks(pieces, check=1, headers=None, records=None, damage=None):
    """Assembles an xz stream of one block per piece (check 0, 1 or 10).

    HEADERS maps a block number to its block header; RECORDS replaces the
    index's records; DAMAGE (block number, offset into its LZMA2 data) flips
    one bit of a block's compressed data after its check was computed."""
    flags = bytes([0, check])
    stream = b"\xfd7zXZ\0" + flags + crc32(flags)
    blocks = b""
    index_records = []
    for number, piece in enumerate(pieces):
        header = (headers or {}).get(number, block_header())
        lzma2 = bytearray(raw_lzma2(piece))
        if damage and damage[0] == number:
            lzma2[damage[1]] ^= 0x10
        check_bytes = {0: b"", 1: crc32(piece), 10: hashlib.sha256(piece).digest()}[check]
        blocks += pad4(header + bytes(lzma2)) + check_bytes
        index_records.append((len(header) + len(lzma2) + len(check_bytes), len(piece)))
    if records is None:
        records = index_records
    return stream + blocks + index_and_footer(records, flags)


def raw_lzma2(data, **options):
    filters = [dict(id=lzma.FILTER_LZMA2, preset=6, **options)]
    return lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)


def chunk_controls(lzma2):
    """The control bytes of the chunks of raw LZMA2 data."""
    controls = []
    pos = 0
    while True:
        control = lzma2[pos]
        controls.append(control)
        if control == 0:
            return controls
        if control < 0x80:
            pos += 3 + (lzma2[pos + 1] << 8 | lzma2[pos + 2]) + 1
        else:
            packed = (lzma2[pos + 3] << 8 | lzma2[pos + 4]) + 1
            pos += 5 + (control >= 0xC0) + packed


def zlib_cases(rng):
    cases = []
    small = text(rng, 1000)
    big_random = bytes(rng.getrandbits(8) for _ in range(150000))
    prose = text(rng, 100000)
    mixed = bytes(rng.getrandbits(8) for _ in range(3000)) + prose[:20000] + b"\0" * 5000
    far = bytes(rng.getrandbits(8) for _ in range(30000))
    far = far + text(rng, 2000) + far[:300]
    runs = b"a" * 5000 + b"ab" * 3000 + b"abc" * 1000 + b"\0" * 100000
    cases += [
        ("stored_small", "z", deflate(small, level=0), small),
        ("stored_multi", "z", deflate(big_random, level=0), big_random),
        ("fixed_text", "z", deflate(prose[:20000], strategy=zlib.Z_FIXED), prose[:20000]),
        ("fixed_runs", "z", deflate(runs, strategy=zlib.Z_FIXED), runs),
        ("dynamic_text", "z", deflate(prose), prose),
        ("dynamic_mixed", "z", deflate(mixed, level=9), mixed),
        ("dynamic_runs", "z", deflate(runs, level=9), runs),
        ("huffman_only", "z", deflate(prose, strategy=zlib.Z_HUFFMAN_ONLY), prose),
        ("rle", "z", deflate(mixed, strategy=zlib.Z_RLE), mixed),
        ("small_window", "z", deflate(prose, level=9, wbits=9), prose),
        ("far_distance", "z", deflate(far, level=9), far),
        ("incompressible", "z", deflate(big_random[:40000], level=9), big_random[:40000]),
        ("empty", "z", deflate(b""), b""),
        ("one_byte", "z", deflate(b"x"), b"x"),
        ("empty_fixed", "z", deflate(b"", strategy=zlib.Z_FIXED), b""),
    ]
    stream, data = flushed([prose[:5000], big_random[:3000], prose[5000:9000], b"", runs[:7000]])
    cases.append(("flushed_blocks", "z", stream, data))
    first, second = prose[:3000], runs[:4000]
    cases.append(("two_streams", "z", deflate(first) + deflate(second), first + second))
    cases.append(("empty_then_data", "z", deflate(b"") + deflate(second), second))
    good = deflate(first)
    cases.append(("second_stream_bad", "Z", good + deflate(second)[:-1] + b"\x01",
                  first + second))
    cases.append(("trailing_bytes", "Z", good + b"\0\0\0", first))
    # Every small size, so that streams end at every alignment of the bit
    # buffer's four-byte refills.
    for size in range(1, 300):
        data = prose[size:size * 2]
        cases.append(("sweep_dynamic_%d" % size, "z", deflate(data, level=9), data))
        cases.append(("sweep_huffman_%d" % size, "z",
                      deflate(data, strategy=zlib.Z_HUFFMAN_ONLY), data))
    return cases


def xz_cases(rng):
    cases = []
    prose = text(rng, 60000)
    noise = bytes(rng.getrandbits(8) for _ in range(100000))
    for name, check in (("xz_none", lzma.CHECK_NONE), ("xz_crc32", lzma.CHECK_CRC32),
                        ("xz_crc64", lzma.CHECK_CRC64)):
        cases.append((name, "x", lzma.compress(prose, check=check), prose))
    cases.append(("xz_sha256", "x", lzma.compress(prose, check=lzma.CHECK_SHA256), prose))
    cases.append(("xz_empty", "x", lzma.compress(b""), b""))
    cases.append(("xz_one_byte", "x", lzma.compress(b"q"), b"q"))

    # Literal and position parameters, among them the properties byte 9.
    for lc, lp, pb in ((0, 1, 0), (4, 0, 2), (0, 4, 4), (3, 1, 0), (0, 0, 0), (1, 3, 1)):
        data = prose[:20000] + noise[:500] + prose[:3000]
        lzma2 = raw_lzma2(data, lc=lc, lp=lp, pb=pb)
        assert lzma2[5] == (pb * 5 + lp) * 9 + lc
        cases.append(("xz_props_%d%d%d" % (lc, lp, pb), "x", xz_stream(lzma2, data), data))

    # Text and noise, starting with either: between them, chunks of every
    # kind the encoder writes (text then noise then text gives a dictionary
    # reset, copies and a state reset; noise first gives a copy with a
    # dictionary reset, then new properties and plain continuation).
    kinds = set()
    for pattern in ("tntnt", "ntn"):
        mixed = b"".join(text(rng, 150000) if c == "t" else noise[:100000] for c in pattern)
        lzma2 = raw_lzma2(mixed)
        kinds |= {c if c < 0x80 else c & 0xE0 for c in chunk_controls(lzma2)}
        cases.append(("xz_chunks_" + pattern, "x", xz_stream(lzma2, mixed), mixed))
        cases.append(("xz_chunks_%s_python" % pattern, "x", lzma.compress(mixed), mixed))
    assert kinds == {0x00, 0x01, 0x02, 0x80, 0xA0, 0xC0, 0xE0}, sorted(kinds)

    # Hand-made chunk sequences.
    hello = b"\x01\x00\x05hello " + b"\x02\x00\x04world" + b"\x00"
    cases.append(("xz_copy_chunks", "x", xz_stream(hello, b"hello world"), b"hello world"))
    lz = raw_lzma2(prose[:5000])
    then_copy = lz[:-1] + b"\x02\x00\x02!!!" + b"\x00"
    cases.append(("xz_lzma_then_copy", "x", xz_stream(then_copy, prose[:5000] + b"!!!"),
                  prose[:5000] + b"!!!"))
    reset = b"\x01\x00\x02abc" + lz
    cases.append(("xz_copy_then_lzma_reset", "x", xz_stream(reset, b"abc" + prose[:5000]),
                  b"abc" + prose[:5000]))
    # A chunk that ends in a match (state at least 7), a copied byte, then an
    # LZMA chunk of zero bytes, which decodes every bit as 0: a literal
    # coded against the byte at the last match distance.  After a
    # dictionary reset that byte is out of reach.
    twice = noise[:200] * 2
    ends_in_match = raw_lzma2(twice)[:-1]
    zero_chunk = b"\x80\x00\x00\x00\x04" + b"\0" * 5 + b"\x00"
    across = ends_in_match + b"\x02\x00\x00z" + zero_chunk
    cases.append(("xz_match_byte_across_copy", "x", xz_stream(across, twice + b"z\0"),
                  twice + b"z\0"))
    across = ends_in_match + b"\x01\x00\x00z" + zero_chunk
    cases.append(("xz_match_byte_across_reset", "X", xz_stream(across, twice + b"z\0"),
                  twice + b"z\0"))
    cases.append(("xz_control_3", "X", xz_stream(b"\x03\x00\x00a\x00", b"a"), b"a"))
    no_props = bytes([0x80]) + lz[1:5] + lz[6:]
    cases.append(("xz_lzma_without_properties", "X", xz_stream(no_props, prose[:5000]),
                  prose[:5000]))
    bad_props = lz[:5] + bytes([225]) + lz[6:]
    cases.append(("xz_properties_225", "X", xz_stream(bad_props, prose[:5000]), prose[:5000]))
    lc4lp1 = lz[:5] + bytes([13]) + lz[6:]
    cases.append(("xz_properties_lc4_lp1", "X", xz_stream(lc4lp1, prose[:5000]), prose[:5000]))
    cases.append(("xz_output_short", "X", xz_stream(hello, b"hello world!"), b"hello world!"))

    # Block headers with sizes, right and wrong.
    data = prose[:8000]
    lz = raw_lzma2(data)
    header = block_header(compressed=len(lz), uncompressed=len(data))
    cases.append(("xz_header_sizes", "x", xz_stream(lz, data, header=header), data))
    header = block_header(compressed=len(lz), uncompressed=len(data) + 1)
    cases.append(("xz_header_uncompressed_wrong", "X", xz_stream(lz, data, header=header), data))
    header = block_header(compressed=len(lz) - 1, uncompressed=len(data))
    cases.append(("xz_header_compressed_wrong", "X", xz_stream(lz, data, header=header), data))
    cases.append(("xz_dictionary_40", "x", xz_stream(lz, data, header=block_header(40)), data))
    cases.append(("xz_dictionary_41", "X", xz_stream(lz, data, header=block_header(41)), data))
    cases.append(("xz_two_filters", "X",
                  xz_stream(lz, data, header=block_header(filters=b"\x03\x00" + b"\x21\x01\x16")),
                  data))
    cases.append(("xz_other_filter", "X",
                  xz_stream(lz, data, header=block_header(filters=b"\x03\x01\x16")), data))

    # Several blocks, as multi-threaded or block-size encoders write them:
    # each is an LZMA2 stream of its own, checked against its own record.
    pieces = [prose[:7000], noise[:3000], prose[7000:20000], b"x", prose[20000:26000]]
    whole = b"".join(pieces)
    for name, check in (("none", 0), ("crc32", 1), ("sha256", 10)):
        cases.append(("xz_blocks_" + name, "x", xz_blocks(pieces, check), whole))
    sized = {1: block_header(uncompressed=len(pieces[1])),
             3: block_header(compressed=len(raw_lzma2(pieces[3])), uncompressed=1)}
    cases.append(("xz_blocks_header_sizes", "x", xz_blocks(pieces, 1, headers=sized), whole))
    cases.append(("xz_blocks_empty_block", "x", xz_blocks([pieces[0], b"", pieces[1]]),
                  pieces[0] + pieces[1]))
    for check in (1, 10):
        cases.append(("xz_blocks_later_block_damaged_%d" % check, "X",
                      xz_blocks(pieces, check, damage=(4, 40)), whole))
    good = [(len(block_header()) + len(raw_lzma2(p)) + 4, len(p)) for p in pieces]
    cases.append(("xz_blocks_record_missing", "X", xz_blocks(pieces, records=good[:-1]), whole))
    cases.append(("xz_blocks_record_extra", "X",
                  xz_blocks(pieces, records=good + [good[-1]]), whole))
    swapped = good[:1] + [good[2], good[1]] + good[3:]
    cases.append(("xz_blocks_records_swapped", "X", xz_blocks(pieces, records=swapped), whole))
    sizes_moved = [good[0], (good[1][0], good[1][1] + 1), (good[2][0], good[2][1] - 1)] + good[3:]
    cases.append(("xz_blocks_sizes_moved", "X", xz_blocks(pieces, records=sizes_moved), whole))
    stream = xz_blocks(pieces, 10)
    bad_digest = bytearray(stream)
    index_size = (struct.unpack("<I", stream[-8:-4])[0] + 1) * 4
    bad_digest[len(stream) - 12 - index_size - 5] ^= 1  # in the last block's SHA-256
    cases.append(("xz_blocks_sha256_wrong", "X", bytes(bad_digest), whole))
    cases.append(("xz_blocks_truncated", "X", stream[:len(stream) // 2], whole))
    cases.append(("xz_blocks_python_sha256", "x", lzma.compress(whole, check=lzma.CHECK_SHA256),
                  whole))

    # Indexes.
    stream = xz_stream(lz, data)
    cases.append(("xz_hand_good", "x", stream, data))
    unpadded = len(block_header()) + len(lz) + 4
    cases.append(("xz_two_records", "X",
                  xz_stream(lz, data, records=[(unpadded, len(data)), (unpadded, 1)]), data))
    cases.append(("xz_index_size_wrong", "X",
                  xz_stream(lz, data, records=[(unpadded, len(data) - 1)]), data))
    cases.append(("xz_index_unpadded_wrong", "X",
                  xz_stream(lz, data, records=[(unpadded + 4, len(data))]), data))
    cases.append(("xz_trailing_padding", "X", stream + b"\0\0\0\0", data))
    bad_check = bytearray(stream)
    check_at = 12 + len(pad4(block_header() + lz))
    bad_check[check_at] ^= 1
    cases.append(("xz_check_wrong", "X", bytes(bad_check), data))
    return cases


def main():
    rng = random.Random(1951)
    cases = zlib_cases(rng) + xz_cases(rng)
    with open(sys.argv[1], "wb") as out:
        for name, kind, data, expected in cases:
            encoded = name.encode()
            out.write(bytes([len(encoded)]) + encoded + kind.encode())
            out.write(struct.pack("<I", len(data)) + data)
            out.write(struct.pack("<I", len(expected)) + expected)


if __name__ == "__main__":
    main()
