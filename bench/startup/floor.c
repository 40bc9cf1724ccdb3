/* The floor for start-up figures: a bare GTK window with one WebKitWebView
 * loading a blank page. It reports the same mark as NV畅格 does, once the
 * page has painted two frames:
 *   [bench] mark first-paint <ms since process start>
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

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

static void on_painted(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  fprintf(stderr, "[bench] mark first-paint %.1f\n", ms_since_process_start());
}

static const char blank_page[] =
    "<!doctype html><html><body><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    " webkit.messageHandlers.bench.postMessage('painted')));"
    "</script></body></html>";

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 680);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), blank_page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
