// SPDX-License-Identifier: MIT
// A stand-in for the launcher library, for tests: the seven functions the application
// resolves, each appending one line to the file named by TAVOLO_UNITY_STANDIN_LOG.
// TAVOLO_UNITY_STANDIN_RUNNING=0 makes it report that no launcher runs. Built once
// more with -DSTANDIN_WITHOUT_COUNT_VISIBLE to stand for an incomplete library.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int inspector;
static int entry;

static void record(const char* format, ...) __attribute__((format(printf, 1, 2)));

#include <stdarg.h>
static void record(const char* format, ...) {
  const char* path = getenv("TAVOLO_UNITY_STANDIN_LOG");
  if (path == NULL) return;
  FILE* log = fopen(path, "a");
  if (log == NULL) return;
  va_list args;
  va_start(args, format);
  vfprintf(log, format, args);
  va_end(args);
  fputc('\n', log);
  fclose(log);
}

void* unity_inspector_get_default(void) { return &inspector; }

int unity_inspector_get_unity_running(void* self) {
  const char* running = getenv("TAVOLO_UNITY_STANDIN_RUNNING");
  return self == &inspector && (running == NULL || strcmp(running, "0") != 0);
}

void* unity_launcher_entry_get_for_desktop_id(const char* desktop_id) {
  record("entry %s", desktop_id);
  return &entry;
}

void unity_launcher_entry_set_progress(void* self, double progress) {
  if (self == &entry) record("progress %.3f", progress);
}

void unity_launcher_entry_set_progress_visible(void* self, int visible) {
  if (self == &entry) record("progress_visible %d", visible);
}

void unity_launcher_entry_set_count(void* self, int64_t count) {
  if (self == &entry) record("count %lld", (long long)count);
}

#ifndef STANDIN_WITHOUT_COUNT_VISIBLE
void unity_launcher_entry_set_count_visible(void* self, int visible) {
  if (self == &entry) record("count_visible %d", visible);
}
#endif
