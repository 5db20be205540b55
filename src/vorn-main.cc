// The program entry: one driver object for the run, whose result is the
// exit status.
#include "vorn.h"

int main(int argc, char **argv) {
  driver_context driver(false, false);
  return driver.run(argc, argv);
}
