/*
 * Checks the JSON value classes: how each kind prints, how objects and arrays hold their members,
 * and who deletes what. Most tests build a value on the heap and pass it to dumped, which writes
 * it through json_value_dump, deletes it and returns the text. Containers take over the values
 * given to them, so only the root is deleted, and counted_value makes those deletions visible.
 * Objects print in the order of their hash table's slots, not in insertion order, so the expected
 * texts depend on the hash function and the table size.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "testlib/capture.h"

namespace {

// VALUE as json_value_dump writes it; the caller's value is deleted.
std::string dumped(json_value *value) {
  std::string text = capture([&](FILE *stream) { json_value_dump(value, stream); });
  delete value;
  return text;
}

// A null literal that counts the live instances, to watch ownership.
struct counted_value : json_literal {
  static int live;
  counted_value() : json_literal(JSON_NULL) { ++live; }
  ~counted_value() override { --live; }
};
int counted_value::live = 0;

TEST(JsonScalars, PrintAsJson) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct {
    json_value *value;
    const char *text;
  } cases[] = {
      {new json_integer(0), "0"},
      {new json_integer(-42), "-42"},
      {new json_integer(INT64_MAX), "9223372036854775807"},
      {new json_integer(INT64_MIN), "-9223372036854775808"},
      {new json_float(1.5), "1.5"},
      {new json_float(0.1), "0.1"},
      {new json_float(1e20), "1e+20"},
      {new json_float(-2.5e-7), "-2.5e-07"},
      // JSON has no infinities and no NaN.
      {new json_float(infinity), "null"},
      {new json_float(-infinity), "null"},
      {new json_float(std::nan("")), "null"},
      {new json_literal(JSON_TRUE), "true"},
      {new json_literal(JSON_FALSE), "false"},
      {new json_literal(JSON_NULL), "null"},
      {new string(""), "\"\""},
      {new string("plain text"), "\"plain text\""},
  };
  // Each value can be dumped only once, because dumped deletes it.
  for (const auto &c : cases) EXPECT_EQ(dumped(c.value), c.text) << c.text;
}

TEST(JsonScalars, KindsAndPayloads) {
  json_integer integer(7);
  json_float number(2.0);
  string text("x");
  json_literal literal(JSON_FALSE);
  json_object object;
  json_array array;
  EXPECT_EQ(object.kind(), JSON_OBJECT);
  EXPECT_EQ(array.kind(), JSON_ARRAY);
  EXPECT_EQ(integer.kind(), JSON_INTEGER);
  EXPECT_EQ(number.kind(), JSON_FLOAT);
  EXPECT_EQ(text.kind(), JSON_STRING);
  // A literal has no kind of its own: it reports the one it was constructed with.
  EXPECT_EQ(literal.kind(), JSON_FALSE);
  EXPECT_EQ(integer.value(), 7);
  EXPECT_EQ(number.value(), 2.0);
}

TEST(JsonStrings, EscapesAndKeepsOtherBytes) {
  struct {
    const char *text;
    const char *printed;
  } cases[] = {
      {"a\tb\"c", "\"a\\tb\\\"c\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      // Other control bytes are written as \u00XX escapes.
      {"\x01", "\"\\u0001\""},
      {"x\x1f\x1by", "\"x\\u001f\\u001by\""},
      // DEL and bytes above 127 go through as they are.
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xff", "\"caf\xc3\xa9 \xff\""},
  };
  for (const auto &c : cases) EXPECT_EQ(dumped(new string(c.text)), c.printed) << c.printed;
}

TEST(JsonStrings, CopiesItsText) {
  char buffer[] = "before";
  string text(buffer);
  // Changing the caller's buffer after construction shows whether the text was copied or merely
  // pointed to.
  buffer[0] = 'X';
  EXPECT_STREQ(text.text(), "before");
  EXPECT_NE(text.text(), buffer);
}

TEST(JsonObject, EmptyObjectAndArray) {
  EXPECT_EQ(dumped(new json_object), "{}");
  EXPECT_EQ(dumped(new json_array), "[]");
}

// In a 13-slot table, hash_string_value puts "a" in slot 6, "b" in slot 7
// and "z" in slot 9; "n" also hashes to slot 6 and, when "a" is there,
// steps on by 2 to slot 8.  Members print in slot order.
TEST(JsonObject, MembersPrintInSlotOrder) {
  json_object *object = new json_object;
  object->set("z", new json_integer(3));
  object->set("b", new json_integer(2));
  object->set("a", new json_integer(1));
  EXPECT_EQ(dumped(object), "{\"a\": 1, \"b\": 2, \"z\": 3}");

  // The step depends on the key, so two keys that start at slot 6 part ways. Here "n" gets slot 6
  // first and "a" goes to (6 + 11) % 13 = 4. The occupied slots are then 4, 6, 7 and 9, which
  // gives the order a, n, b, z.
  json_object *colliding = new json_object;
  colliding->set("n", new json_integer(1));
  colliding->set("z", new json_integer(2));
  colliding->set("a", new json_integer(3));  // slot 6 taken: steps by 11 to slot 4
  colliding->set("b", new json_integer(4));
  EXPECT_EQ(dumped(colliding), "{\"a\": 3, \"n\": 1, \"b\": 4, \"z\": 2}");
}

TEST(JsonObject, SettingAnExistingKeyReplacesAndDeletesTheOldValue) {
  json_object object;
  object.set("k", new counted_value);
  object.set("other", new json_integer(1));
  ASSERT_EQ(counted_value::live, 1);
  json_integer *replacement = new json_integer(5);
  object.set("k", replacement);
  // The old value is deleted by set itself, not when the object dies. The key keeps its one entry,
  // and get returns the same pointer that was stored.
  EXPECT_EQ(counted_value::live, 0);
  EXPECT_EQ(object.member_count(), 2u);
  EXPECT_EQ(object.get("k"), replacement);
  EXPECT_EQ(object.get("missing"), nullptr);
}

TEST(JsonObject, KeysAreCopiedAndEscapedLikeStrings) {
  char key[] = "say \"hi\"\n\x02";
  json_object *object = new json_object;
  object->set(key, new json_literal(JSON_TRUE));
  key[0] = 'X';
  // The lookup uses the original text, so it succeeds only if the object kept its own copy of the
  // key before the buffer changed.
  ASSERT_NE(object->get("say \"hi\"\n\x02"), nullptr);
  EXPECT_EQ(dumped(object), "{\"say \\\"hi\\\"\\n\\u0002\": true}");
}

// 200 members don't fit in the initial 13 slots, so entries have to move to larger tables without
// losing their values. Each key is a temporary string that is gone after its statement, so this
// relies on the copied keys too.
TEST(JsonObject, ManyMembersSurviveTheTableGrowing) {
  json_object object;
  for (int i = 0; i < 200; ++i)
    object.set(("key" + std::to_string(i)).c_str(), new json_integer(i));
  EXPECT_EQ(object.member_count(), 200u);
  for (int i = 0; i < 200; ++i) {
    json_value *value = object.get(("key" + std::to_string(i)).c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(static_cast<json_integer *>(value)->value(), i);
  }
}

TEST(JsonArray, PrintsElementsInOrder) {
  json_array *array = new json_array;
  array->append(new json_integer(1));
  array->append(new string("two"));
  json_array *inner = new json_array;
  inner->append(new json_literal(JSON_NULL));
  array->append(inner);
  json_object *object = new json_object;
  object->set("x", new json_float(0.5));
  array->append(object);
  array->append(new json_literal(JSON_FALSE));
  EXPECT_EQ(array->length(), 5u);
  // The array stores the pointer it was given. This check has to come before dumped, which deletes
  // the array and inner with it.
  EXPECT_EQ(array->at(2), inner);
  EXPECT_EQ(dumped(array), "[1, \"two\", [null], {\"x\": 0.5}, false]");
}

TEST(JsonOwnership, ParentsDeleteTheirChildren) {
  {
    json_object root;
    json_array *array = new json_array;
    for (int i = 0; i < 10; ++i) array->append(new counted_value);
    json_object *nested = new json_object;
    nested->set("c", new counted_value);
    array->append(nested);
    root.set("list", array);
    root.set("single", new counted_value);
    // Ten values in the array, one in the nested object and one directly in the root make 12.
    // Leaving the block destroys root, and the deletion must pass through both levels of nesting
    // to reach 0.
    EXPECT_EQ(counted_value::live, 12);
  }
  EXPECT_EQ(counted_value::live, 0);
}

TEST(JsonDump, WritesToTheGivenStreamWithoutNewline) {
  json_object object;
  object.set("a", new string("b"));
  std::string text = capture([&](FILE *stream) {
    fputs("<", stream);
    json_value_dump(&object, stream);
    fputs(">", stream);
  });
  EXPECT_EQ(text, "<{\"a\": \"b\"}>");
}

TEST(JsonPrint, AppendsToAPrinter) {
  pp_printer pp(0);
  pp_append_cstring(&pp, "value: ");
  // Printing appends to what the printer already holds. The literal is a temporary, but its text
  // is in the printer before it goes away.
  json_literal(JSON_TRUE).print(&pp);
  EXPECT_STREQ(pp_finished_text(&pp), "value: true");
}

using JsonDeath = testing::Test;

// Each statement runs in a child process, so the objects here stay usable after every expected
// abort.
TEST(JsonDeath, NullArgumentsAndUnknownLiteralsAreInternalErrors) {
  json_object object;
  json_array array;
  json_integer value(1);
  EXPECT_DEATH(object.set(nullptr, new json_integer(1)), "internal compiler error: in set");
  EXPECT_DEATH(object.set("k", nullptr), "internal compiler error: in set");
  EXPECT_DEATH(object.get(nullptr), "internal compiler error: in get");
  EXPECT_DEATH(array.append(nullptr), "internal compiler error: in append");
  EXPECT_DEATH(string text(nullptr), "internal compiler error: in string");
  // JSON_FLOAT is a kind, but not one a literal can stand for. The constructor accepts it, and the
  // error is raised only when the value is printed.
  EXPECT_DEATH(dumped(new json_literal(JSON_FLOAT)), "internal compiler error: in print");
}

}  // namespace
