// The camera capture without a kernel module: YUYV and MJPEG frames made by
// ImageMagick fed through the platform's camera seam; the photo is read by
// djpeg and compared with the fed picture; broken frames and a camera gone
// mid-preview leave no file and no key.
#include "tables/DocumentPanel.h"

#include "foundation/LogWriter.h"
#include "platform/Camera.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "tables/LastMessage.h"
#include "gfx/canvas/Canvas.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Serves its frame as a live camera would (a frame every 5 ms), or once and
// then is gone; its second read tells the test the first frame is in.
class FedCamera final : public Platform::CameraSource {
public:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool served = false;
    };
    FedCamera(Platform::CameraFrame f, bool live, std::shared_ptr<Shared> s)
        : frame(std::move(f)), stays(live), shared(std::move(s))
    {
    }
    bool Start() override { return true; }
    bool ReadFrame(Platform::CameraFrame& out) override
    {
        if (calls++ > 0) {
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->served = true;
            shared->changed.notify_all();
        }
        if (calls > 1 && !stays)
            return false;
        if (calls > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out = frame;
        return true;
    }
    void Stop() override {}

    Platform::CameraFrame frame;
    bool stays = true;
    std::shared_ptr<Shared> shared;
    int calls = 0;
};

class KeyTaker : public Control {
public:
    bool Key(int code, int, int) override
    {
        keys.push_back(code);
        return true;
    }
    std::vector<int> keys;
};

class CameraCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.width = 800;
        root.height = 600;
        root.Add(taker, 0, "Taker", 1);
        FocusControl() = taker;
    }
    void TearDown() override
    {
        root.DeleteChildren();
        FocusControl() = nullptr;
        Platform::SetCameraFactory(nullptr);
    }
    std::string Path(const std::string& name) { return (fs::path(folder.Path()) / name).string(); }
    std::string Bytes(const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Captures frame into photo.jpg; true when the photo was taken.
    bool Capture(const Platform::CameraFrame& frame, bool live = true)
    {
        auto shared = std::make_shared<FedCamera::Shared>();
        Platform::SetCameraFactory(
            [frame, live, shared] { return std::make_unique<FedCamera>(frame, live, shared); });
        EXPECT_TRUE(CameraCapture(Path("photo.jpg").c_str()));
        Panel* camera = dynamic_cast<Panel*>(root.lastChild);
        EXPECT_TRUE(camera && camera != static_cast<Control*>(taker));
        if (!camera || camera == static_cast<Control*>(taker))
            return false;
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->changed.wait(hold, [&] { return shared->served; });
        }
        // A camera gone: its worker tells the panel, whose status row stops
        // reading "Previewing" (the row is named by what it shows).
        EXPECT_NE(camera->FindByName("Previewing"), nullptr);
        for (int i = 0; !live && camera->FindByName("Previewing") && i < 6000; ++i) {
            RunUiTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Control* button = camera->FindByName("Take a picture");
        EXPECT_NE(button, nullptr);
        return button && button->Click(0, 0);
    }

    TestSupport::TempFolder folder;
    RecordingCore core;
    Panel root;
    KeyTaker* taker = new KeyTaker;
};

TEST_F(CameraCaptureTest, FedFramesBecomeThePhotoAndTheKeyFollows)
{
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue -fill yellow -draw 'rectangle 10,10 30,30' '"
                              + Path("frame.png") + "'").c_str()), 0);
    // ImageMagick's packed UYVY, turned into the camera's YUYV byte order.
    ASSERT_EQ(std::system(("convert '" + Path("frame.png") + "' -depth 8 'uyvy:" + Path("frame.uyvy") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + Path("frame.png") + "' -quality 95 '" + Path("frame.jpg") + "'").c_str()), 0);
    const std::string uyvy = Bytes("frame.uyvy");
    Platform::CameraFrame yuyv {64, 48, Platform::CameraYuyv, {}};
    for (size_t i = 0; i + 1 < uyvy.size(); i += 2) {
        yuyv.bytes.push_back(uint8_t(uyvy[i + 1]));
        yuyv.bytes.push_back(uint8_t(uyvy[i]));
    }
    const std::string jpeg = Bytes("frame.jpg");
    Platform::CameraFrame mjpeg {64, 48, Platform::CameraMjpeg, std::vector<uint8_t>(jpeg.begin(), jpeg.end())};
    for (const Platform::CameraFrame& frame : {yuyv, mjpeg}) {
        SCOPED_TRACE(frame.format);
        fs::remove(Path("photo.jpg"));
        taker->keys.clear();
        ASSERT_TRUE(Capture(frame));
        EXPECT_EQ(taker->keys, std::vector<int> {1001});
        ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + Path("photo.ppm") + "' '" + Path("photo.jpg") + "'").c_str()), 0);
        // Within 25 dB of the fed picture: YUYV halves the colour across, and
        // the test picture's edges are sharp.
        const std::string psnr = TestFiles::RunCommand(
            "compare -metric PSNR '" + Path("photo.ppm") + "' '" + Path("frame.png") + "' null: 2>&1");
        EXPECT_GT(std::atof(psnr.c_str()), 25.0) << psnr;
        EXPECT_EQ(root.lastChild, static_cast<Control*>(taker)) << "the camera panel closed";
    }
}

// Both kinds of camera show their frames in the preview, upright and not as
// a black box: the preview control drawn 1:1 matches the fed picture.
TEST_F(CameraCaptureTest, FramesShowUprightInThePreview)
{
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue -fill yellow -draw 'rectangle 10,10 30,30' '"
                              + Path("frame.png") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + Path("frame.png") + "' -depth 8 'uyvy:" + Path("frame.uyvy") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + Path("frame.png") + "' -quality 95 '" + Path("frame.jpg") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + Path("frame.png") + "' -depth 8 'rgb:" + Path("frame.rgb") + "'").c_str()), 0);
    const std::string uyvy = Bytes("frame.uyvy"), jpeg = Bytes("frame.jpg"), rgb = Bytes("frame.rgb");
    ASSERT_EQ(rgb.size(), size_t(64 * 48 * 3));
    Platform::CameraFrame yuyv {64, 48, Platform::CameraYuyv, {}};
    for (size_t i = 0; i + 1 < uyvy.size(); i += 2) {
        yuyv.bytes.push_back(uint8_t(uyvy[i + 1]));
        yuyv.bytes.push_back(uint8_t(uyvy[i]));
    }
    const Platform::CameraFrame mjpeg {64, 48, Platform::CameraMjpeg, std::vector<uint8_t>(jpeg.begin(), jpeg.end())};
    for (const Platform::CameraFrame& frame : {yuyv, mjpeg}) {
        SCOPED_TRACE(frame.format);
        auto shared = std::make_shared<FedCamera::Shared>();
        Platform::SetCameraFactory([frame, shared] { return std::make_unique<FedCamera>(frame, true, shared); });
        ASSERT_TRUE(CameraCapture(Path("photo.jpg").c_str()));
        Panel* camera = dynamic_cast<Panel*>(root.lastChild);
        ASSERT_TRUE(camera && camera != static_cast<Control*>(taker));
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->changed.wait(hold, [&] { return shared->served; });
        }
        Control* preview = camera->FindByName("Preview");
        ASSERT_NE(preview, nullptr);
        preview->width = 64;
        preview->height = 48;
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(64, 48));
        preview->Draw(&canvas);
        double total = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t p = canvas.RowPixels(y)[x];
                const int got[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
                for (int c = 0; c < 3; ++c)
                    total += std::abs(got[c] - int(uint8_t(rgb[size_t(y * 64 + x) * 3 + c])));
            }
        // A few steps on average: the JPEG's loss, YUYV's halved colour at
        // the square's sharp edges. Black or upside down is near 100.
        EXPECT_LT(total / (64 * 48 * 3), 6.0);
        Control* close = camera->FindByName("Close");
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->Click(0, 0));
    }
}

// A broken or mislabelled MJPEG frame gives no preview picture, and no crash.
TEST_F(CameraCaptureTest, BrokenMjpegFramesGiveNoPreview)
{
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue -quality 90 '" + Path("frame.jpg") + "'").c_str()), 0);
    const std::string jpeg = Bytes("frame.jpg");
    const std::vector<uint8_t> whole(jpeg.begin(), jpeg.end());
    const Platform::CameraFrame cases[] = {{64, 48, Platform::CameraMjpeg, {}},
        {64, 48, Platform::CameraMjpeg, {0xFF, 0xD8, 0x00, 0x01, 0x02}},
        {64, 48, Platform::CameraMjpeg, std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))},
        {32, 48, Platform::CameraMjpeg, whole}, {64, 0, Platform::CameraMjpeg, whole}};
    for (const Platform::CameraFrame& frame : cases) {
        std::vector<uint32_t> image(4, 1);
        EXPECT_FALSE(CameraFrameImage(frame, image)) << frame.width << "x" << frame.height << ", " << frame.bytes.size();
        EXPECT_TRUE(image.empty());
    }
    std::vector<uint32_t> image;
    EXPECT_TRUE(CameraFrameImage({64, 48, Platform::CameraMjpeg, whole}, image));
    EXPECT_EQ(image.size(), size_t(64 * 48));
}

TEST_F(CameraCaptureTest, BrokenFramesAndALostCameraWriteNothingAndSendNoKey)
{
    const Platform::CameraFrame good {4, 2, Platform::CameraYuyv, std::vector<uint8_t>(16, 128)};
    struct Case {
        Platform::CameraFrame frame;
        bool live;
    };
    const Case cases[] = {{{64, 48, Platform::CameraMjpeg, {0xFF, 0xD8, 0x00, 0x01, 0x02}}, true},
        {{64, 48, Platform::CameraYuyv, std::vector<uint8_t>(100, 7)}, true},
        {{64, 48, Platform::CameraMjpeg, {}}, true}, {good, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_FALSE(Capture(c.frame, c.live));
        EXPECT_NE(LastMessage().find("Unable to capture photo!"), std::string::npos);
        EXPECT_FALSE(fs::exists(Path("photo.jpg")));
        EXPECT_FALSE(fs::exists(Path("photo.jpg.part")));
        EXPECT_TRUE(taker->keys.empty());
        // The panel stays for another try; closing it ends the capture.
        Control* close = root.lastChild ? static_cast<Panel*>(root.lastChild)->FindByName("Close") : nullptr;
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->Click(0, 0));
        EXPECT_EQ(root.lastChild, static_cast<Control*>(taker));
    }
}

} // namespace
