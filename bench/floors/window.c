/* The floor for the window figures: a bare GTK window with one WebKitWebView
 * on a one-line page from a custom `app` scheme, with the program's web
 * settings (document-viewer cache model, no hardware acceleration). Once the
 * page has painted two frames it prints the program's own mark:
 *   [bench] mark first-paint <ms since process start>
 * and then idles with no timer of its own.
 *
 *   floor-window [--windows 2] [--serve] [--asset FILE]
 *
 * --windows 2  a second, smaller window on a related view (one web process
 *              for both, as the program keeps it with the reminder shown)
 * --serve      reads one JavaScript function body per stdin line, runs it in
 *              the page (awaited) and prints its JSON value on one stdout line
 * --asset FILE serves the file's bytes, read once into memory, at /asset
 *
 * The scheme also answers GET /bytes?size=N (N bytes of a fixed pattern) and
 * POST /post (the body read in 4 MiB reads, as the program reads its byte
 * POSTs, then a short JSON answer with the length); POST /save?path=FILE
 * does the same and first writes the body to the new file FILE.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><meta charset=utf-8><title>floor</title><p>floor</p><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() => webkit.messageHandlers.bench.postMessage('painted')));"
    "</script>\n";

static WebKitWebView *main_view;
static GBytes *asset;
static guint8 *pattern;
static gsize pattern_size;
static int windows = 1;

static double ms_since_process_start(void) {
  /* Field 22 of /proc/self/stat: start time in clock ticks after boot. */
  unsigned long long start_ticks = 0;
  FILE *stat = fopen("/proc/self/stat", "r");
  if (stat) {
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, stat);
    fclose(stat);
    buf[n] = 0;
    char *p = strrchr(buf, ')');
    for (int field = 2; p && field < 22; field++) p = strchr(p + 1, ' ');
    if (p) start_ticks = strtoull(p + 1, NULL, 10);
  }
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  double now_ms = now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1e3 / sysconf(_SC_CLK_TCK);
}

static void answer(WebKitURISchemeRequest *request, GBytes *bytes, const char *type) {
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void answer_text(WebKitURISchemeRequest *request, const char *text, const char *type) {
  GBytes *bytes = g_bytes_new(text, strlen(text));
  answer(request, bytes, type);
  g_bytes_unref(bytes);
}

static void not_found(WebKitURISchemeRequest *request) {
  GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

/* The same bytes the stand-in server sends for /bytes does not matter here:
 * any fixed pattern will do, built once at the largest size asked for. */
static GBytes *pattern_bytes(gsize size) {
  if (size > pattern_size) {
    g_free(pattern);
    pattern = g_malloc(size);
    for (gsize i = 0; i < size; i++) pattern[i] = (guint8)((i * 31 + (i >> 8)) & 255);
    pattern_size = size;
  }
  return g_bytes_new_static(pattern, size);
}

#define READ_CHUNK (4u * 1024u * 1024u)

typedef struct {
  WebKitURISchemeRequest *request;
  GInputStream *stream;
  GByteArray *body;
  char *save_to; /* or NULL */
} BodyRead;

/* write() of the whole body to a new file, as the program saves one. */
static gboolean write_new(const char *path, const guint8 *data, gsize size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return FALSE;
  gsize done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0) break;
    done += (gsize)n;
  }
  return close(fd) == 0 && done == size;
}

static void read_more(BodyRead *read);

static void on_read(GObject *source, GAsyncResult *result, gpointer data) {
  BodyRead *read = data;
  GError *error = NULL;
  gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got > 0) {
    g_byte_array_set_size(read->body, read->body->len - READ_CHUNK + (guint)got);
    read_more(read);
    return;
  }
  if (got < 0) {
    webkit_uri_scheme_request_finish_error(read->request, error);
    g_error_free(error);
  } else {
    g_byte_array_set_size(read->body, read->body->len - READ_CHUNK);
    char reply[64];
    if (read->save_to && !write_new(read->save_to, read->body->data, read->body->len)) {
      snprintf(reply, sizeof reply, "{\"error\":\"not written\"}");
    } else {
      snprintf(reply, sizeof reply, "{\"length\":%u}", read->body->len);
    }
    answer_text(read->request, reply, "application/json");
  }
  g_free(read->save_to);
  g_object_unref(read->stream);
  g_object_unref(read->request);
  g_byte_array_unref(read->body);
  g_free(read);
}

static void read_more(BodyRead *read) {
  guint have = read->body->len;
  g_byte_array_set_size(read->body, have + READ_CHUNK);
  g_input_stream_read_async(read->stream, read->body->data + have, READ_CHUNK, G_PRIORITY_DEFAULT, NULL, on_read,
                            read);
}

static void serve_post(WebKitURISchemeRequest *request, const char *save_to) {
  BodyRead *read = g_new0(BodyRead, 1);
  read->save_to = g_strdup(save_to);
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  goffset declared = headers ? soup_message_headers_get_content_length(headers) : 0;
  read->body = g_byte_array_sized_new((guint)(declared > 0 ? declared + READ_CHUNK : READ_CHUNK));
  read->request = g_object_ref(request);
  read->stream = webkit_uri_scheme_request_get_http_body(request);
  if (!read->stream) {
    answer_text(request, "{\"length\":0}", "application/json");
    g_free(read->save_to);
    g_object_unref(read->request);
    g_byte_array_unref(read->body);
    g_free(read);
    return;
  }
  read_more(read);
}

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  const char *method = webkit_uri_scheme_request_get_http_method(request);
  if (g_strcmp0(method, "POST") == 0 && g_strcmp0(path, "/post") == 0) {
    serve_post(request, NULL);
  } else if (g_strcmp0(method, "POST") == 0 && g_strcmp0(path, "/save") == 0) {
    const char *query = strstr(webkit_uri_scheme_request_get_uri(request), "?path=");
    char *target = query ? g_uri_unescape_string(query + 6, NULL) : NULL;
    serve_post(request, target);
    g_free(target);
  } else if (g_strcmp0(path, "/") == 0) {
    answer_text(request, page, "text/html");
  } else if (g_strcmp0(path, "/bytes") == 0) {
    const char *size = strstr(webkit_uri_scheme_request_get_uri(request), "size=");
    GBytes *bytes = pattern_bytes(size ? (gsize)g_ascii_strtoull(size + 5, NULL, 10) : 0);
    answer(request, bytes, "application/octet-stream");
    g_bytes_unref(bytes);
  } else if (g_strcmp0(path, "/asset") == 0 && asset) {
    answer(request, asset, "text/javascript");
  } else {
    not_found(request);
  }
}

static void on_called(GObject *source, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    char *quoted = g_strescape(error->message, NULL);
    printf("{\"error\":\"%s\"}\n", quoted);
    g_free(quoted);
    g_error_free(error);
  } else {
    char *json = jsc_value_to_json(value, 0);
    printf("%s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  fflush(stdout);
}

static gboolean on_stdin(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char *line = NULL;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, NULL, NULL);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (line && length > 1) {
    webkit_web_view_call_async_javascript_function(main_view, line, -1, NULL, NULL, NULL, NULL, on_called, NULL);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static void on_painted(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  static gboolean marked;
  if (marked) return;
  marked = TRUE;
  fprintf(stderr, "[bench] mark first-paint %.1f\n", ms_since_process_start());
}

static GtkWidget *open_window(WebKitWebView *view, const char *title, int width, int height) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "app://localhost/");
  gtk_widget_show_all(window);
  return window;
}

int main(int argc, char **argv) {
  gboolean serve_stdin = FALSE;
  const char *asset_path = NULL;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--serve")) {
      serve_stdin = TRUE;
    } else if (!strcmp(argv[i], "--windows") && i + 1 < argc) {
      windows = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--asset") && i + 1 < argc) {
      asset_path = argv[++i];
    } else {
      fprintf(stderr, "usage: %s [--windows 2] [--serve] [--asset FILE]\n", argv[0]);
      return 2;
    }
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (asset_path) {
    gchar *contents = NULL;
    gsize size = 0;
    if (!g_file_get_contents(asset_path, &contents, &size, NULL)) {
      fprintf(stderr, "cannot read %s\n", asset_path);
      return 1;
    }
    asset = g_bytes_new_take(contents, size);
  }

  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);

  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", manager, NULL));
  GtkWidget *window = open_window(main_view, "floor", 900, 680);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (windows > 1) {
    WebKitWebView *second = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(main_view));
    open_window(second, "floor second", 320, 120);
  }
  if (serve_stdin) {
    GIOChannel *in = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, NULL);
  }
  gtk_main();
  return 0;
}
