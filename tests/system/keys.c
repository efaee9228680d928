/* The hands and eyes of the system test inside the booted guest: types on a USB gadget keyboard
 * (/dev/hidgN, the boot keyboard report), watches what reaches the system's input (every evdev
 * node, read without grabbing, so a node another program grabbed shows nothing) and records the
 * reports the host sends to the keyboard's command interface. Linked statically: it runs in any
 * root, before and after the package is there.
 *   keys press HIDG USAGE | release HIDG
 *   keys probe HIDG USAGE TIMEOUT_MS   press and release; prints every key event of the system
 *                                      ("key <device> <code> <value> <us after the press>")
 *                                      and "first <code> <us> <device>" (or "first none")
 *   keys down                          every key held down on any evdev node ("down <device> <code>")
 *   keys listen HIDG FILE              appends each report the host sends, in hex, a line each
 *   keys served [SOCKET]               status 0 when the capture daemon serves the caller
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#define MAX_NODES 64

struct node {
    int fd;
    char name[128];
};

static int64_t now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static void on_alarm(int signal) { (void)signal; }

/* A report goes out when the host polls for it: a write blocks until then. A host that does not
 * poll (no driver bound to the interface) ends the write after 5 s instead of never. */
static int write_report(const char* hidg, const uint8_t report[8]) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_alarm;
    sigaction(SIGALRM, &action, NULL);
    alarm(5);
    int fd = open(hidg, O_WRONLY);
    if (fd < 0) {
        fprintf(stderr, "keys: open %s: %s\n", hidg, strerror(errno));
        alarm(0);
        return -1;
    }
    ssize_t n = write(fd, report, 8);
    int saved = errno;
    alarm(0);
    close(fd);
    if (n != 8) {
        fprintf(stderr, "keys: write %s: %s\n", hidg, n < 0 ? strerror(saved) : "short write");
        return -1;
    }
    return 0;
}

static int press(const char* hidg, int usage) {
    uint8_t report[8] = {0, 0, (uint8_t)usage, 0, 0, 0, 0, 0};
    return write_report(hidg, report);
}

static int release_all(const char* hidg) {
    uint8_t report[8] = {0};
    return write_report(hidg, report);
}

static int open_nodes(struct node* nodes) {
    int count = 0;
    DIR* dir = opendir("/dev/input");
    if (!dir) return 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) && count < MAX_NODES) {
        if (strncmp(entry->d_name, "event", 5) != 0) continue;
        char path[300];
        snprintf(path, sizeof path, "/dev/input/%s", entry->d_name);
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        nodes[count].fd = fd;
        if (ioctl(fd, EVIOCGNAME(sizeof nodes[count].name), nodes[count].name) < 0)
            snprintf(nodes[count].name, sizeof nodes[count].name, "%.100s", entry->d_name);
        /* Names go on one word-separated line: spaces become underscores. */
        for (char* c = nodes[count].name; *c; ++c)
            if (*c == ' ') *c = '_';
        ++count;
    }
    closedir(dir);
    return count;
}

static void drain(struct node* nodes, int count) {
    struct input_event ev;
    for (int i = 0; i < count; ++i)
        while (read(nodes[i].fd, &ev, sizeof ev) == sizeof ev) {
        }
}

/* Reads key events from every node until `until_us`, or until the first press (stop == 1) or the
 * release of the first key pressed (stop == 2). */
struct seen {
    int code;
    int64_t us;
    char name[128];
};

static void collect(struct node* nodes, int count, int64_t t0, int64_t until_us, struct seen* first, int stop) {
    struct pollfd fds[MAX_NODES];
    for (int i = 0; i < count; ++i) fds[i] = (struct pollfd){.fd = nodes[i].fd, .events = POLLIN};
    for (;;) {
        int64_t left = until_us - now_us();
        if (left <= 0) return;
        if (poll(fds, (nfds_t)count, (int)((left + 999) / 1000)) <= 0) return;
        int done = 0;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            struct input_event ev;
            while (read(nodes[i].fd, &ev, sizeof ev) == sizeof ev) {
                if (ev.type != EV_KEY || ev.value == 2) continue;
                int64_t at = now_us() - t0;
                printf("key %s %d %d %lld\n", nodes[i].name, ev.code, ev.value, (long long)at);
                if (ev.value == 1 && first->code < 0) {
                    first->code = ev.code;
                    first->us = at;
                    snprintf(first->name, sizeof first->name, "%s", nodes[i].name);
                    if (stop == 1) done = 1;
                }
                if (stop == 2 && ev.value == 0 && ev.code == first->code) done = 1;
            }
        }
        if (done) return;
    }
}

static int probe(const char* hidg, int usage, int timeout_ms) {
    struct node nodes[MAX_NODES];
    int count = open_nodes(nodes);
    drain(nodes, count);
    struct seen first = {.code = -1, .us = -1, .name = ""};
    int64_t t0 = now_us();
    if (press(hidg, usage) != 0) return 1;
    collect(nodes, count, t0, t0 + (int64_t)timeout_ms * 1000, &first, 1);
    if (release_all(hidg) != 0) return 1;
    /* The release, and whatever else the press caused (an original leaking beside its
     * replacement); nothing at all pressed means nothing to wait for but a short while. */
    int64_t t1 = now_us();
    collect(nodes, count, t0, t1 + (first.code < 0 ? 200000 : (int64_t)timeout_ms * 1000), &first, 2);
    if (first.code < 0) printf("first none\n");
    else printf("first %d %lld %s\n", first.code, (long long)first.us, first.name);
    for (int i = 0; i < count; ++i) close(nodes[i].fd);
    return 0;
}

/* Every key held down on any evdev node. */
static int down(void) {
    struct node nodes[MAX_NODES];
    int count = open_nodes(nodes);
    for (int i = 0; i < count; ++i) {
        uint8_t bits[KEY_MAX / 8 + 1];
        memset(bits, 0, sizeof bits);
        if (ioctl(nodes[i].fd, EVIOCGKEY(sizeof bits), bits) < 0) continue;
        for (int code = 0; code <= KEY_MAX; ++code)
            if (bits[code / 8] & (1u << (code % 8))) printf("down %s %d\n", nodes[i].name, code);
        close(nodes[i].fd);
    }
    return 0;
}

/* Each report the host sends to the gadget's interface, appended to FILE in hex. */
static int listen_reports(const char* hidg, const char* path) {
    int fd = open(hidg, O_RDWR);
    if (fd < 0) {
        fprintf(stderr, "keys: open %s: %s\n", hidg, strerror(errno));
        return 1;
    }
    uint8_t buf[256];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "keys: read %s: %s\n", hidg, strerror(errno));
            return 1;
        }
        FILE* out = fopen(path, "a");
        if (!out) return 1;
        for (ssize_t i = 0; i < n; ++i) fprintf(out, "%s%02x", i ? " " : "", buf[i]);
        fprintf(out, "\n");
        fclose(out);
    }
}

/* Whether the capture daemon serves the caller: a key read issued on its socket is answered
 * (taken and then cancelled, or refused because the program's connection holds the key table);
 * a caller it does not serve sees the connection end. */
static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
static uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static int served(const char* path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        printf("not served: cannot connect to %s: %s\n", path, strerror(errno));
        return 1;
    }
    uint8_t request[20];
    put32(request, 1);          /* issue */
    put32(request + 4, 1);      /* id */
    put32(request + 8, 0x226044); /* IOCTL_FLT_READ_EVENT */
    put32(request + 12, 0);
    put32(request + 16, 4);
    if (write(fd, request, sizeof request) != (ssize_t)sizeof request) {
        printf("not served: the daemon ended the connection (%s)\n", strerror(errno));
        close(fd);
        return 1;
    }
    struct pollfd pfd = {.fd = fd, .events = POLLIN};
    uint8_t reply[16];
    ssize_t n = poll(&pfd, 1, 5000) == 1 ? read(fd, reply, sizeof reply) : -1;
    if (n != (ssize_t)sizeof reply) {
        printf("not served: %s\n", n == 0 ? "the daemon ended the connection" : "no answer within 5 s");
        close(fd);
        return 1;
    }
    /* Pending: served, and this connection may read keys. Refused with EACCES: served, but the
     * key events belong to the connection that sent the key table (the program's). A peer the
     * daemon does not serve is never answered: its connection is ended. */
    const int pending = get32(reply) == 1;
    const int served_elsewhere = get32(reply) == 3 && get32(reply + 8) == EACCES;
    printf("%s: the daemon answered the key read with kind %u, status %u\n",
           pending || served_elsewhere ? "served" : "not served", get32(reply), get32(reply + 8));
    if (!pending) {
        close(fd);
        return served_elsewhere ? 0 : 1;
    }
    put32(request, 2); /* cancel it */
    put32(request + 8, 0);
    put32(request + 16, 0);
    if (write(fd, request, sizeof request) == (ssize_t)sizeof request && poll(&pfd, 1, 5000) == 1)
        (void)!read(fd, reply, sizeof reply);
    close(fd);
    return get32(reply) == 1 || get32(reply) == 4 ? 0 : 1;
}

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc >= 4 && strcmp(argv[1], "press") == 0) return press(argv[2], (int)strtol(argv[3], NULL, 0)) == 0 ? 0 : 1;
    if (argc >= 3 && strcmp(argv[1], "release") == 0) return release_all(argv[2]) == 0 ? 0 : 1;
    if (argc >= 5 && strcmp(argv[1], "probe") == 0)
        return probe(argv[2], (int)strtol(argv[3], NULL, 0), atoi(argv[4]));
    if (argc >= 2 && strcmp(argv[1], "down") == 0) return down();
    if (argc >= 2 && strcmp(argv[1], "served") == 0) return served(argc >= 3 ? argv[2] : "/run/vhidflt/vhidflt.sock");
    if (argc >= 4 && strcmp(argv[1], "listen") == 0) return listen_reports(argv[2], argv[3]);
    fprintf(stderr, "usage: keys press|release|probe|down|listen ...\n");
    return 2;
}
