// A preloaded probe of a process's main loop, for benches only: never linked
// into the program. With NORVU_LOOP_PROBE=MS set, every process that runs
// the default GLib main context (the program, its web processes) ticks a
// high-priority 5 ms timeout; a stretch of more than MS without a tick is
// written to stderr as
//   [loop-probe] <process> <pid> gap <ms> ms, from <unix ms>
// and, with NORVU_LOOP_PROBE_STACKS=1, a watcher thread takes the main
// thread's stack while the stretch lasts (at its start, then every 100 ms),
// so the lines before it say what it was doing. Resolve the "(+0x...)" offsets with addr2line.
//   cc -shared -fPIC -O2 -o build/bench/loop_probe.so bench/lib/loop_probe.c
//     $(pkg-config --cflags --libs glib-2.0) -lpthread
//   LD_PRELOAD=$PWD/build/bench/loop_probe.so NORVU_LOOP_PROBE=50 ...
#define _GNU_SOURCE
#include <execinfo.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static gint64 threshold_us;
static _Atomic gint64 last_tick;
static _Atomic gint64 last_stack;
static _Atomic int ticked;  // a process that never runs the loop is left alone
static pid_t main_tid;
static char name[64];

static void on_stack_signal(int signo) {
    (void)signo;
    void* frames[48];
    int count = backtrace(frames, 48);
    char head[128];
    int length = snprintf(head, sizeof head, "[loop-probe] %s %d stack while stalled:\n", name, (int)getpid());
    if (length > 0) (void)!write(2, head, (size_t)length);
    backtrace_symbols_fd(frames, count, 2);
}

static gboolean tick(gpointer data) {
    (void)data;
    gint64 now = g_get_monotonic_time();
    gint64 gap = now - atomic_load(&last_tick);
    if (gap > threshold_us) {
        gint64 from_ms = (g_get_real_time() - gap) / 1000;
        fprintf(stderr, "[loop-probe] %s %d gap %lld ms, from %lld\n", name, (int)getpid(), (long long)(gap / 1000),
                (long long)from_ms);
    }
    atomic_store(&last_tick, now);
    atomic_store(&ticked, 1);
    return G_SOURCE_CONTINUE;
}

static void* watch(void* data) {
    (void)data;
    for (;;) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
        if (!atomic_load(&ticked)) continue;
        gint64 now = g_get_monotonic_time();
        gint64 tick = atomic_load(&last_tick);
        gint64 stack = atomic_load(&last_stack);
        // The first stack of a stretch, then one every 100 ms of it.
        if (now - tick > threshold_us && (stack < tick || now - stack >= 100 * 1000)) {
            atomic_store(&last_stack, now);
            syscall(SYS_tgkill, getpid(), main_tid, SIGURG);
        }
    }
    return NULL;
}

__attribute__((constructor)) static void start_probe(void) {
    const char* ms = getenv("NORVU_LOOP_PROBE");
    if (!ms || atoi(ms) <= 0) return;
    threshold_us = (gint64)atoi(ms) * 1000;
    FILE* comm = fopen("/proc/self/comm", "r");
    if (comm) {
        if (fgets(name, sizeof name, comm)) name[strcspn(name, "\n")] = 0;
        fclose(comm);
    }
    atomic_store(&last_tick, g_get_monotonic_time());
    g_timeout_add_full(G_PRIORITY_HIGH, 5, tick, NULL, NULL);
    const char* stacks = getenv("NORVU_LOOP_PROBE_STACKS");
    if (stacks && strcmp(stacks, "1") == 0) {
        void* warm[1];
        backtrace(warm, 1);  // loads the unwinder outside the signal handler
        main_tid = (pid_t)syscall(SYS_gettid);
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = on_stack_signal;
        action.sa_flags = SA_RESTART;
        sigaction(SIGURG, &action, NULL);
        pthread_t watcher;
        if (pthread_create(&watcher, NULL, watch, NULL) == 0) pthread_detach(watcher);
    }
}
