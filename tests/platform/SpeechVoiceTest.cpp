#include "platform/SpeechVoice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <string>
#include <mutex>
#include <vector>

namespace {

std::vector<int16_t> SynthesiseAlone(const std::string& text)
{
    std::vector<int16_t> samples;
    auto voice = Platform::SpeechVoice::Create(2, [&](const int16_t* s, size_t n) { samples.insert(samples.end(), s, s + n); });
    if (!voice)
        return samples;
    voice->Speak(text);
    voice->WaitUntilSynthesised();
    return samples;
}

bool HasSound(const std::vector<int16_t>& samples)
{
    for (int16_t s : samples)
        if (s > 1000 || s < -1000)
            return true;
    return false;
}

} // namespace

TEST(SpeechVoice, SynthesisesIntoTheSink)
{
    std::vector<int16_t> samples;
    auto voice = Platform::SpeechVoice::Create(2, [&](const int16_t* s, size_t n) { samples.insert(samples.end(), s, s + n); });
    ASSERT_TRUE(voice);
    EXPECT_GT(voice->GetSampleRate(), 8000);
    // The process has one voice.
    EXPECT_FALSE(Platform::SpeechVoice::Create(0, [](const int16_t*, size_t) {}));
    voice->Speak("RTK fixed");
    voice->WaitUntilSynthesised();
    // Spoken words last a good fraction of a second.
    EXPECT_GT(samples.size(), size_t(voice->GetSampleRate() / 4));
    EXPECT_TRUE(HasSound(samples));
    voice.reset();

    // Faster speech gives fewer samples for the same words.
    std::vector<int16_t> slow, fast;
    for (auto [rate, samplesOut] : {std::pair {-10, &slow}, std::pair {10, &fast}}) {
        // A plain copy: clang 14 cannot capture a structured binding.
        std::vector<int16_t>* out = samplesOut;
        auto v = Platform::SpeechVoice::Create(rate, [out](const int16_t* s, size_t n) { out->insert(out->end(), s, s + n); });
        ASSERT_TRUE(v);
        v->Speak("GNSS ready");
        v->WaitUntilSynthesised();
    }
    EXPECT_GT(slow.size(), fast.size() * 2);
}

TEST(SpeechVoice, ANewTextCutsOffTheOneBeingSpoken)
{
    const std::string first = "GNSS lost. The receiver reports no position at all, please check the antenna cable and the sky view.";
    const std::string second = "RTK ready";
    std::vector<int16_t> firstAlone = SynthesiseAlone(first);
    std::vector<int16_t> secondAlone = SynthesiseAlone(second);
    ASSERT_FALSE(secondAlone.empty());

    // The sink holds the first chunk of the first text until the second
    // text has been given, so the cut happens at a known place.
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, secondGiven = false;
    std::vector<std::vector<int16_t>> chunks;
    auto voice = Platform::SpeechVoice::Create(2, [&](const int16_t* s, size_t n) {
        std::unique_lock<std::mutex> hold(lock);
        chunks.emplace_back(s, s + n);
        if (!started) {
            started = true;
            changed.notify_all();
            changed.wait(hold, [&] { return secondGiven; });
        }
    });
    ASSERT_TRUE(voice);
    voice->Speak(first);
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return started; });
    }
    voice->Speak(second);
    {
        std::lock_guard<std::mutex> hold(lock);
        secondGiven = true;
    }
    changed.notify_all();
    voice->WaitUntilSynthesised();

    ASSERT_GE(chunks.size(), 2u);
    EXPECT_LT(chunks[0].size(), firstAlone.size() / 4);
    std::vector<int16_t> rest;
    for (size_t i = 1; i < chunks.size(); ++i)
        rest.insert(rest.end(), chunks[i].begin(), chunks[i].end());
    // The engine varies its voice slightly from run to run, so the rest is
    // compared by length: the second text whole, nothing more of the first.
    EXPECT_NEAR(double(rest.size()), double(secondAlone.size()), secondAlone.size() * 0.05);
    EXPECT_TRUE(HasSound(rest));
}

TEST(SpeechVoice, PlaysThroughTheAudioDevice)
{
    // SDL's dummy device plays nothing but consumes the queue at the real
    // pace, like a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto voice = Platform::SpeechVoice::Create(2);
    ASSERT_TRUE(voice);
    voice->Speak("GNSS lost");
    voice->Speak("GNSS ready");
    voice->WaitUntilSynthesised();
    voice.reset();
    // The engine serves the next voice after the device is closed.
    EXPECT_FALSE(SynthesiseAlone("RTK lost").empty());
}

// A machine without a sound device gets no voice, at once: the program
// starts silent instead of waiting for ever.
TEST(SpeechVoice, NoAudioDeviceGivesNoVoice)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(Platform::SpeechVoice::Create(2));
    // The failed voice left the engine free for the next one.
    auto voice = Platform::SpeechVoice::Create(2, [](const int16_t*, size_t) {});
    EXPECT_TRUE(voice);
    voice.reset();
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
