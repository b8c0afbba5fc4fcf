// Holds a run at each of its moments: runs COMMAND so that every program it
// starts, at any depth, stops as it is about to look up a name matching
// GLOB (open, stat, access), until the caller has answered. A Wine program
// looks a name up itself before its server makes, opens or renames the
// file, so a moment the caller looks for, being a state of the files the
// run makes, is seen before the run can go past it, however fast the machine.
// The caller reads each such call, its program's process id and the name, a
// line ("statx 1234 /path/name"), from ASK, and answers a line on ANSWER:
// "go" lets that program go on and asks again at the next; "done" lets it
// and every later one go on unasked.
//   moment_hold ASK ANSWER GLOB COMMAND [ARGS...]   exits with COMMAND's status
// Linux's seccomp user notification holds each program in the kernel: no
// tracer, no signal, nothing the programs can see. It needs Linux 5.9 or
// later, and says so at once on a kernel that lacks what it uses.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

// The calls that name a file, by architecture, with the arguments that hold
// the folder (-1: the working folder) and the name. Wine's 32-bit programs
// make i386 calls; its 64-bit ones, and a qemu that runs the 32-bit ones, x86-64 calls.
struct Call {
    unsigned arch;
    int nr, folderArg, nameArg;
    const char* name;
};
#define X64 AUDIT_ARCH_X86_64
#define I386 AUDIT_ARCH_I386
static const struct Call calls[] = {
    {X64, 2, -1, 0, "open"},
    {X64, 257, 0, 1, "openat"},
    {X64, 437, 0, 1, "openat2"},
    {X64, 4, -1, 0, "stat"},
    {X64, 6, -1, 0, "lstat"},
    {X64, 262, 0, 1, "newfstatat"},
    {X64, 332, 0, 1, "statx"},
    {X64, 21, -1, 0, "access"},
    {X64, 269, 0, 1, "faccessat"},
    {X64, 439, 0, 1, "faccessat2"},
    {I386, 5, -1, 0, "open"},
    {I386, 295, 0, 1, "openat"},
    {I386, 437, 0, 1, "openat2"},
    {I386, 106, -1, 0, "stat"},
    {I386, 107, -1, 0, "lstat"},
    {I386, 195, -1, 0, "stat64"},
    {I386, 196, -1, 0, "lstat64"},
    {I386, 300, 0, 1, "fstatat64"},
    {I386, 383, 0, 1, "statx"},
    {I386, 33, -1, 0, "access"},
    {I386, 307, 0, 1, "faccessat"},
    {I386, 439, 0, 1, "faccessat2"},
};
enum { CallCount = sizeof calls / sizeof calls[0] };

static void Fail(const char* what)
{
    fprintf(stderr, "moment_hold: %s: %s\n", what, strerror(errno));
    exit(125);
}

// Every call above is handed to the listener; all others run untouched.
// For each: the architecture, else on to the next; the number, else on.
static int InstallFilter(void)
{
    struct sock_filter program[4 * CallCount + 2];
    int n = 0;
    for (int i = 0; i < CallCount; i++) {
        unsigned left = (unsigned)(CallCount - i - 1);
        program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
        program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i].arch, 0, 2);
        program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
        program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)calls[i].nr, 4 * left + 1, 0);
    }
    program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF);
    struct sock_fprog filter = {(unsigned short)n, program};
    // Unprivileged, a filter needs this; nothing of the run gains privileges anyway.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        Fail("no new privileges");
    int listener = (int)syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
    if (listener < 0)
        Fail("installing the seccomp filter");
    return listener;
}

// What the hold needs of the kernel, tried on a program of its own that is
// held once: a listener told of the call (Linux 5.0), the call let go on
// as it was made (5.5), and the listener told once no program holds its
// filter any more (5.9). Without the second the first held call waits for
// ever; without the third the hold never ends.
static void NeedsLinux(const char* what)
{
    struct utsname system;
    uname(&system);
    fprintf(stderr, "moment_hold: needs Linux 5.9 or later; this is Linux %s, where %s\n", system.release, what);
    exit(125);
}

static void SendDescriptor(int socket, int descriptor);
static int ReceiveDescriptor(int socket);

static void CheckTheKernel(void)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        Fail("socketpair");
    pid_t probe = fork();
    if (probe < 0)
        Fail("fork");
    if (probe == 0) {
        struct sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog filter = {sizeof program / sizeof program[0], program};
        int listener = -1;
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = (int)syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
        if (listener < 0)
            _exit(1);
        SendDescriptor(pair[1], listener);
        close(listener);
        _exit(syscall(SYS_getppid) > 0 ? 0 : 2);  // -1 where it was refused instead
    }
    close(pair[1]);
    int listener = ReceiveDescriptor(pair[0]);
    close(pair[0]);
    if (listener < 0) {
        waitpid(probe, NULL, 0);
        NeedsLinux("a seccomp filter cannot notify a listener");
    }
    struct seccomp_notif call;
    struct seccomp_notif_resp reply;
    memset(&call, 0, sizeof call);
    while (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
        if (errno != EINTR)
            Fail("receiving the probe's call");
    memset(&reply, 0, sizeof reply);
    reply.id = call.id;
    reply.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    int continued = ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &reply) == 0;
    if (!continued) {
        reply.flags = 0, reply.error = -ENOSYS;  // answered all the same, so that the probe ends
        ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &reply);
    }
    int status;
    while (waitpid(probe, &status, 0) < 0)
        if (errno != EINTR)
            Fail("waiting for the probe");
    if (!continued || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        NeedsLinux("a held call cannot be let go on (SECCOMP_USER_NOTIF_FLAG_CONTINUE)");
    // The probe has been reaped, and with it its hold on the filter.
    struct pollfd hangUp = {listener, POLLIN, 0};
    if (poll(&hangUp, 1, 0) != 1 || !(hangUp.revents & POLLHUP))
        NeedsLinux("the listener is not told that no program is left");
    close(listener);
}

static void SendDescriptor(int socket, int descriptor)
{
    char space[CMSG_SPACE(sizeof descriptor)] = {0};
    char byte = 0;
    struct iovec data = {&byte, 1};
    struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = space, .msg_controllen = sizeof space};
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof descriptor);
    memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    if (sendmsg(socket, &message, 0) != 1)
        Fail("handing over the listener");
}

static int ReceiveDescriptor(int socket)
{
    int descriptor = -1;
    char space[CMSG_SPACE(sizeof descriptor)] = {0};
    char byte;
    struct iovec data = {&byte, 1};
    struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = space, .msg_controllen = sizeof space};
    if (recvmsg(socket, &message, 0) != 1 || !CMSG_FIRSTHDR(&message))
        return -1;
    memcpy(&descriptor, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof descriptor);
    return descriptor;
}

// A string of the held program's, read from its memory.
static int ReadString(pid_t pid, unsigned long long address, char* text, size_t size)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/mem", pid);
    int memory = open(path, O_RDONLY | O_CLOEXEC);
    if (memory < 0 && (errno == EACCES || errno == EPERM)) {
        fprintf(stderr, "moment_hold: cannot read the memory of a held program (%s: %s), so nothing could be asked;"
                        " a user who is not root needs Yama's kernel.yama.ptrace_scope at 0\n", path, strerror(errno));
        exit(125);
    }
    if (memory < 0)
        return -1;  // it has ended
    ssize_t got = pread(memory, text, size - 1, (off_t)address);
    close(memory);
    if (got <= 0)
        return -1;
    text[got] = 0;
    return strnlen(text, (size_t)got) < (size_t)got ? 0 : -1;
}

// The name a call is about to look up or make, in full (its folder's links
// resolved: Wine names drive C: through dosdevices/c:), or "" for none.
static const struct Call* NameOf(const struct seccomp_notif* call, char* name, size_t size)
{
    const struct Call* known = NULL;
    for (int i = 0; i < CallCount && !known; i++)
        if (calls[i].arch == call->data.arch && calls[i].nr == (int)call->data.nr)
            known = &calls[i];
    name[0] = 0;
    char given[PATH_MAX], whole[2 * PATH_MAX + 64], folder[PATH_MAX];
    if (!known || ReadString((pid_t)call->pid, call->data.args[known->nameArg], given, sizeof given) != 0 || !given[0])
        return NULL;
    if (given[0] == '/') {
        snprintf(whole, sizeof whole, "%s", given);
    } else {
        char link[64];
        int atFolder = known->folderArg < 0 ? AT_FDCWD : (int)call->data.args[known->folderArg];
        if (atFolder == AT_FDCWD)
            snprintf(link, sizeof link, "/proc/%u/cwd", call->pid);
        else
            snprintf(link, sizeof link, "/proc/%u/fd/%d", call->pid, atFolder);
        ssize_t length = readlink(link, folder, sizeof folder - 1);
        if (length < 0)
            return NULL;
        folder[length] = 0;
        snprintf(whole, sizeof whole, "%s/%s", folder, given);
    }
    char* slash = strrchr(whole, '/');
    *slash = 0;
    if (!realpath(whole[0] ? whole : "/", folder))
        return NULL;
    snprintf(name, size, "%s/%s", folder, slash + 1);
    return known;
}

// The process of the thread that made a call.
static long ProcessOf(unsigned thread)
{
    char path[64], line[128];
    long process = thread;
    snprintf(path, sizeof path, "/proc/%u/status", thread);
    FILE* status = fopen(path, "re");
    while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "Tgid: %ld", &process) == 1)
            break;
    if (status)
        fclose(status);
    return process;
}

// Serves the listener until no program holds the filter: asks about each
// name that matches, and lets every call go on once answered.
static void Serve(int listener, const char* askPath, const char* answerPath, const char* glob)
{
    // Opened without waiting: a caller that has gone leaves nobody to ask.
    int askFd = open(askPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    int answerFd = open(answerPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FILE* ask = askFd < 0 || fcntl(askFd, F_SETFL, 0) != 0 ? NULL : fdopen(askFd, "w");
    FILE* answer = answerFd < 0 || fcntl(answerFd, F_SETFL, 0) != 0 ? NULL : fdopen(answerFd, "r");
    int asking = ask && answer;
    struct seccomp_notif_sizes sizes;
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        Fail("the notification sizes");
    struct seccomp_notif* call = calloc(1, sizes.seccomp_notif > sizeof *call ? sizes.seccomp_notif : sizeof *call);
    struct seccomp_notif_resp* reply =
        calloc(1, sizes.seccomp_notif_resp > sizeof *reply ? sizes.seccomp_notif_resp : sizeof *reply);
    for (;;) {
        struct pollfd waiting = {listener, POLLIN, 0};
        if (poll(&waiting, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail("waiting for a call");
        }
        if (!(waiting.revents & POLLIN))
            return;  // hung up: no program holds the filter any more
        memset(call, 0, sizes.seccomp_notif);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, call) != 0)
            continue;  // its program was interrupted, and will call again
        char name[PATH_MAX * 2];
        if (asking) {
            const struct Call* known = NameOf(call, name, sizeof name);
            if (known && fnmatch(glob, name, 0) == 0) {
                char said[16] = "";
                asking = fprintf(ask, "%s %ld %s\n", known->name, ProcessOf(call->pid), name) > 0
                         && fflush(ask) == 0 && fgets(said, sizeof said, answer) && strcmp(said, "go\n") == 0;
            }
        }
        memset(reply, 0, sizes.seccomp_notif_resp);
        reply->id = call->id;
        reply->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        // ENOENT: its program ended, or was interrupted and will call again.
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, reply) != 0 && errno != ENOENT)
            Fail("letting a held call go on");
    }
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: moment_hold ASK ANSWER GLOB COMMAND [ARGS...]\n");
        return 125;
    }
    signal(SIGPIPE, SIG_IGN);
    CheckTheKernel();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        Fail("socketpair");
    pid_t command = fork();
    if (command < 0)
        Fail("fork");
    if (command == 0) {
        int listener = InstallFilter();
        SendDescriptor(pair[1], listener);
        close(listener);
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[4], argv + 4);
        Fail(argv[4]);
    }
    close(pair[1]);
    int listener = ReceiveDescriptor(pair[0]);
    close(pair[0]);
    if (listener < 0) {
        int status;
        waitpid(command, &status, 0);
        return 125;
    }
    // The server lives as long as any program of the run, some of which may
    // outlive the command: without it their calls would fail.
    pid_t server = fork();
    if (server < 0)
        Fail("fork");
    if (server == 0) {
        if (fork() != 0)
            _exit(0);
        setsid();
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0), dup2(nothing, 1);
        Serve(listener, argv[1], argv[2], argv[3]);
        _exit(0);
    }
    close(listener);
    waitpid(server, NULL, 0);
    int status;
    while (waitpid(command, &status, 0) < 0)
        if (errno != EINTR)
            Fail("waiting for the command");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
