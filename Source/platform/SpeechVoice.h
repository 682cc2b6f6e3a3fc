#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The one text-to-speech voice of the process (espeak-ng). Texts are
// synthesised on the voice's own thread; a new text cuts off the one being
// spoken, including what of it is still queued for playback.
namespace Platform {

class SpeechVoice {
public:
    // Receives synthesised 16-bit mono samples at GetSampleRate() instead of
    // the audio device.
    using SampleSink = std::function<void(const int16_t* samples, size_t count)>;

    // rate from -10 to 10: 0 is the normal pace, each 10 steps up three
    // times as fast. Without a sink the samples go to the default audio
    // device. Null when the engine or the device cannot be started, or while
    // another voice exists.
    static std::unique_ptr<SpeechVoice> Create(int rate, SampleSink sink = {});
    ~SpeechVoice();
    SpeechVoice(const SpeechVoice&) = delete;
    SpeechVoice& operator=(const SpeechVoice&) = delete;

    // Drops what is being spoken and speaks text; returns at once.
    void Speak(const std::string& text);
    // Waits until every text given so far is synthesised (its playback may
    // still be running).
    void WaitUntilSynthesised();
    int GetSampleRate() const { return m_sampleRate; }

    // The engine's callback for each chunk of samples: 1 aborts the text.
    int Deliver(const short* samples, int count);

private:
    SpeechVoice() = default;
    void Run();
    void DropQueuedAudio();

    SampleSink m_sink;
    uint32_t m_device = 0; // audio device when there is no sink
    int m_sampleRate = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::string m_pending;
    bool m_hasPending = false;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_cancel = false;
    std::thread m_worker;
};

} // namespace Platform
