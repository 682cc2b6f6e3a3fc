/* A drag source for the end-to-end tests: offers files to a window by the
 * X drag-and-drop protocol as a file manager does, since xdotool cannot
 * drag files.
 *
 *   xdnd-drop WINDOW X Y [--leave] FILE...
 *
 * WINDOW is the target's id, X and Y a root position over it. The files
 * go as a text/uri-list. With --leave the drag enters and leaves without
 * dropping. Prints what the target answered; exits 0 when the target took
 * part in the whole exchange, 1 otherwise (2 for bad arguments). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <time.h>

static Display* display;
static Window source;
static Window target;
static Atom aAware, aEnter, aPosition, aStatus, aDrop, aFinished, aLeave, aSelection, aCopy, aUriList;

static void Send(Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

static long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* The next event, or 0 once the deadline (NowMs) has passed. */
static int NextEvent(XEvent* e, long deadline)
{
    while (NowMs() < deadline) {
        if (XPending(display)) {
            XNextEvent(display, e);
            return 1;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        struct timeval tv = {0, 50000};
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &tv);
    }
    return 0;
}

/* file:// followed by the path with the bytes a URI cannot hold escaped. */
static void AppendUri(char* out, size_t size, const char* path)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t n = strlen(out);
    n += (size_t)snprintf(out + n, size - n, "file://");
    for (const unsigned char* p = (const unsigned char*)path; *p && n + 4 < size; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')
            || strchr("/-_.~", *p)) {
            out[n++] = (char)*p;
        } else {
            out[n++] = '%';
            out[n++] = hex[*p >> 4];
            out[n++] = hex[*p & 15];
        }
    }
    if (n + 2 < size) {
        out[n++] = '\r';
        out[n++] = '\n';
    }
    out[n] = 0;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: xdnd-drop WINDOW X Y [--leave] FILE...\n");
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdnd-drop: no display\n");
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    const long x = strtol(argv[2], NULL, 10);
    const long y = strtol(argv[3], NULL, 10);
    int first = 4;
    const int leave = strcmp(argv[4], "--leave") == 0;
    first += leave;
    static char list[65536];
    list[0] = 0;
    for (int i = first; i < argc; ++i)
        AppendUri(list, sizeof list, argv[i]);

    aAware = XInternAtom(display, "XdndAware", False);
    aEnter = XInternAtom(display, "XdndEnter", False);
    aPosition = XInternAtom(display, "XdndPosition", False);
    aStatus = XInternAtom(display, "XdndStatus", False);
    aDrop = XInternAtom(display, "XdndDrop", False);
    aFinished = XInternAtom(display, "XdndFinished", False);
    aLeave = XInternAtom(display, "XdndLeave", False);
    aSelection = XInternAtom(display, "XdndSelection", False);
    aCopy = XInternAtom(display, "XdndActionCopy", False);
    aUriList = XInternAtom(display, "text/uri-list", False);

    /* The target declares the protocol version it speaks. */
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, target, aAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data)
            != Success
        || count != 1) {
        printf("not aware\n");
        return 1;
    }
    const long version = (long)*(Atom*)data < 5 ? (long)*(Atom*)data : 5;
    XFree(data);

    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, aSelection, source, CurrentTime);
    Send(aEnter, version << 24, (long)aUriList, None, None);
    Send(aPosition, 0, (x << 16) | (y & 0xFFFF), CurrentTime, (long)aCopy);

    XEvent e;
    /* A loaded machine may keep the target from answering for a while: the
     * scripts' own wait bounds the exchange (RAVOLIN_E2E_WAIT, 60 s). */
    const char* wait = getenv("RAVOLIN_E2E_WAIT");
    const long seconds = wait && atol(wait) > 0 ? atol(wait) : 60;
    const long deadline = NowMs() + seconds * 1000;
    int accepted = -1;
    while (accepted < 0 && NextEvent(&e, deadline))
        if (e.type == ClientMessage && e.xclient.message_type == aStatus)
            accepted = (int)(e.xclient.data.l[1] & 1);
    printf("status accepted=%d\n", accepted);
    if (accepted != 1 || leave) {
        Send(aLeave, 0, 0, 0, 0);
        XSync(display, False);
        return accepted == 1 ? 0 : 1;
    }

    Send(aDrop, 0, CurrentTime, 0, 0);
    int served = 0;
    while (NextEvent(&e, deadline)) {
        if (e.type == SelectionRequest) {
            XSelectionRequestEvent* r = &e.xselectionrequest;
            XEvent reply;
            memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = r->requestor;
            reply.xselection.selection = r->selection;
            reply.xselection.target = r->target;
            reply.xselection.time = r->time;
            reply.xselection.property = None;
            if (r->target == aUriList && r->property != None) {
                XChangeProperty(display, r->requestor, r->property, aUriList, 8, PropModeReplace,
                    (unsigned char*)list, (int)strlen(list));
                reply.xselection.property = r->property;
                served = 1;
            }
            XSendEvent(display, r->requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
            printf("finished served=%d\n", served);
            return served ? 0 : 1;
        }
    }
    printf("no answer to the drop (served=%d)\n", served);
    return 1;
}
