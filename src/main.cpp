// SPDX-License-Identifier: MIT
// Process entry: the launch sequence takes over and never returns.
#include "app/launch.h"

int main(int argc, char** argv) { tavolo::app::launch(argc, argv); }
