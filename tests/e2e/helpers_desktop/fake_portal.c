// SPDX-License-Identifier: MIT
// A stand-in desktop portal for tests: owns org.freedesktop.portal.Desktop on the bus in
// DBUS_SESSION_BUS_ADDRESS and answers Settings.Read for the appearance colour scheme.
//
//   fake_portal [--value N] [--shape double|single|string|silent]
//     double  Read answers v(v(u N)), as the real portal does (default)
//     single  Read answers v(u N)      string  Read answers v(v(s))
//     silent  Read never answers
//
// Prints "ready" once the name is owned. Then reads commands on standard input, one a line:
//   set N                      later Reads answer N
//   emit NAMESPACE KEY VALUE   broadcasts SettingChanged(NAMESPACE, KEY, VALUE), VALUE in
//                              GVariant text form, e.g. "<uint32 1>" or "<'x'>"
// and answers each with "ok" (after the bus has the signal). Ends on end of input.
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' name='namespace' direction='in'/>"
    "<arg type='s' name='key' direction='in'/><arg type='v' name='value' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

static guint32 value = 1;
static const char* shape = "double";
static GDBusConnection* bus;
static GMainLoop* loop;
static GPtrArray* unanswered;  // held by the silent shape so the caller really waits

static void on_method_call(GDBusConnection* connection, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection;
  (void)sender;
  (void)path;
  (void)interface;
  (void)data;
  const char* name_space = NULL;
  const char* key = NULL;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (strcmp(method, "Read") != 0 || strcmp(name_space, "org.freedesktop.appearance") != 0 ||
      strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  if (strcmp(shape, "silent") == 0) {
    g_ptr_array_add(unanswered, g_object_ref(invocation));
    return;
  }
  GVariant* inner;
  if (strcmp(shape, "single") == 0) {
    inner = g_variant_new_uint32(value);
  } else if (strcmp(shape, "string") == 0) {
    inner = g_variant_new_variant(g_variant_new_string("dark"));
  } else {
    inner = g_variant_new_variant(g_variant_new_uint32(value));
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", inner));
}

static void run_command(char* line) {
  g_strstrip(line);
  if (g_str_has_prefix(line, "set ")) {
    value = (guint32)strtoul(line + 4, NULL, 10);
  } else if (g_str_has_prefix(line, "emit ")) {
    char** parts = g_strsplit(line + 5, " ", 3);
    if (g_strv_length(parts) == 3) {
      GError* error = NULL;
      GVariant* payload = g_variant_parse(NULL, parts[2], NULL, NULL, &error);
      if (payload != NULL) {
        GVariant* boxed = g_variant_is_of_type(payload, G_VARIANT_TYPE_VARIANT)
                              ? g_variant_get_variant(payload)
                              : g_variant_ref(payload);
        g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", parts[0], parts[1], boxed), NULL);
        g_variant_unref(boxed);
        g_variant_unref(payload);
        g_dbus_connection_flush_sync(bus, NULL, NULL);
      } else {
        fprintf(stderr, "fake_portal: %s\n", error->message);
        g_error_free(error);
      }
    }
    g_strfreev(parts);
  }
  printf("ok\n");
  fflush(stdout);
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char* line = NULL;
  GIOStatus status = g_io_channel_read_line(channel, &line, NULL, NULL, NULL);
  if (status == G_IO_STATUS_NORMAL && line != NULL) {
    run_command(line);
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  g_free(line);
  if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void on_name_acquired(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection;
  (void)name;
  (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection;
  (void)data;
  fprintf(stderr, "fake_portal: cannot own %s\n", name);
  exit(2);
}

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--value") == 0) value = (guint32)strtoul(argv[i + 1], NULL, 10);
    if (strcmp(argv[i], "--shape") == 0) shape = argv[i + 1];
  }
  GError* error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 2;
  }
  unanswered = g_ptr_array_new_with_free_func(g_object_unref);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  static const GDBusInterfaceVTable vtable = {on_method_call, NULL, NULL, {0}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                    NULL, NULL, NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               on_name_acquired, on_name_lost, NULL, NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
  loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  return 0;
}
