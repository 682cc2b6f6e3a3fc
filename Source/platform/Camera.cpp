#include "platform/Camera.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

namespace Platform {

namespace {

std::mutex factoryLock;
CameraFactory factory;

int Control(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// A V4L2 capture device streaming through memory-mapped buffers.
class V4l2Camera final : public CameraSource {
public:
    explicit V4l2Camera(int descriptor) : fd(descriptor) {}
    ~V4l2Camera() override
    {
        Stop();
        close(fd);
    }

    bool Start() override
    {
        if (streaming)
            return true;
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Control(fd, VIDIOC_G_FMT, &format) < 0)
            return false;
        // The device's own size; YUYV first, MJPEG otherwise.
        bool set = false;
        for (uint32_t pixel : {uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_MJPEG)}) {
            format.fmt.pix.pixelformat = pixel;
            format.fmt.pix.field = V4L2_FIELD_NONE;
            if (Control(fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixel) {
                set = true;
                break;
            }
        }
        if (!set || format.fmt.pix.width == 0 || format.fmt.pix.height == 0 || format.fmt.pix.width > 16384
            || format.fmt.pix.height > 16384)
            return false;
        width = int(format.fmt.pix.width);
        height = int(format.fmt.pix.height);
        kind = format.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? CameraYuyv : CameraMjpeg;
        v4l2_requestbuffers request {};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (Control(fd, VIDIOC_REQBUFS, &request) < 0 || request.count < 1)
            return false;
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer b {};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Control(fd, VIDIOC_QUERYBUF, &b) < 0)
                return Unmap(), false;
            void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
            if (p == MAP_FAILED)
                return Unmap(), false;
            buffers.push_back({p, b.length});
            if (Control(fd, VIDIOC_QBUF, &b) < 0)
                return Unmap(), false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Control(fd, VIDIOC_STREAMON, &type) < 0)
            return Unmap(), false;
        streaming = true;
        return true;
    }

    bool ReadFrame(CameraFrame& out) override
    {
        if (!streaming)
            return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait {1, 0};
        if (select(fd + 1, &set, nullptr, nullptr, &wait) <= 0)
            return false;
        v4l2_buffer b {};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (Control(fd, VIDIOC_DQBUF, &b) < 0 || b.index >= buffers.size())
            return false;
        const Mapped& m = buffers[b.index];
        const size_t used = b.bytesused <= m.length ? b.bytesused : m.length;
        out.width = width;
        out.height = height;
        out.format = kind;
        out.bytes.assign(static_cast<const uint8_t*>(m.start), static_cast<const uint8_t*>(m.start) + used);
        return Control(fd, VIDIOC_QBUF, &b) == 0;
    }

    void Stop() override
    {
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Control(fd, VIDIOC_STREAMOFF, &type);
            streaming = false;
        }
        Unmap();
    }

private:
    struct Mapped {
        void* start;
        size_t length;
    };
    void Unmap()
    {
        for (const Mapped& m : buffers)
            munmap(m.start, m.length);
        buffers.clear();
        if (!streaming) {
            v4l2_requestbuffers request {};
            request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            request.memory = V4L2_MEMORY_MMAP;
            Control(fd, VIDIOC_REQBUFS, &request);
        }
    }

    int fd;
    bool streaming = false;
    int width = 0, height = 0, kind = 0;
    std::vector<Mapped> buffers;
};

std::unique_ptr<CameraSource> FirstDevice()
{
    for (int n = 0; n < 64; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability caps {};
        const uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        if (Control(fd, VIDIOC_QUERYCAP, &caps) == 0) {
            const uint32_t have = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
            if ((have & wanted) == wanted)
                return std::make_unique<V4l2Camera>(fd);
        }
        close(fd);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<CameraSource> OpenCamera()
{
    CameraFactory chosen;
    {
        std::lock_guard<std::mutex> hold(factoryLock);
        chosen = factory;
    }
    return chosen ? chosen() : FirstDevice();
}

void SetCameraFactory(CameraFactory newFactory)
{
    std::lock_guard<std::mutex> hold(factoryLock);
    factory = std::move(newFactory);
}

} // namespace Platform
