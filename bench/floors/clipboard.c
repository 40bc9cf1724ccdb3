/* The floor for clipboard detection: the text read at the owner-change
 * notice itself. For every new owner of CLIPBOARD it prints, on one line,
 * the wall-clock time (ms since the epoch, the clock node's Date.now() reads)
 * when the text arrived, and the text's length:
 *   read <ms> <bytes>
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void on_text(GtkClipboard *clipboard, const gchar *text, gpointer data) {
  (void)clipboard;
  (void)data;
  printf("read %.1f %zu\n", now_ms(), text ? strlen(text) : (size_t)0);
  fflush(stdout);
}

static void on_owner_change(GtkClipboard *clipboard, GdkEvent *event, gpointer data) {
  (void)event;
  (void)data;
  gtk_clipboard_request_text(clipboard, on_text, NULL);
}

int main(int argc, char **argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GtkClipboard *clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  g_signal_connect(clipboard, "owner-change", G_CALLBACK(on_owner_change), NULL);
  printf("ready\n");
  fflush(stdout);
  gtk_main();
  return 0;
}
