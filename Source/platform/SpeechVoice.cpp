#include "platform/SpeechVoice.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <espeak-ng/espeak_ng.h>

namespace Platform {

namespace {

// The engine keeps one set of globals per process: one voice at a time.
std::mutex g_engineLock;
SpeechVoice* g_active = nullptr;
// Started once and kept for the run: shutting the engine down can hang on
// its own idle thread, and it can be set up again for each new voice.
bool g_engineReady = false;

bool StartEngine()
{
    if (g_engineReady)
        return true;
    espeak_ng_InitializePath(nullptr);
    if (espeak_ng_Initialize(nullptr) != ENS_OK)
        return false;
    // Synchronous: synthesis runs on the voice's thread, which can abort it
    // from the callback when a newer text arrives.
    if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 100, nullptr) != ENS_OK)
        return false;
    g_engineReady = true;
    return true;
}

int WordsPerMinute(int rate)
{
    if (rate < -10)
        rate = -10;
    if (rate > 10)
        rate = 10;
    double wpm = espeakRATE_NORMAL * std::pow(3.0, rate / 10.0);
    if (wpm < espeakRATE_MINIMUM)
        wpm = espeakRATE_MINIMUM;
    if (wpm > espeakRATE_MAXIMUM)
        wpm = espeakRATE_MAXIMUM;
    return int(wpm + 0.5);
}

int SynthCallback(short* samples, int count, espeak_EVENT*)
{
    return g_active ? g_active->Deliver(samples, count) : 1;
}

} // namespace

std::unique_ptr<SpeechVoice> SpeechVoice::Create(int rate, SampleSink sink)
{
    // Declared before the lock, so a voice given up on the way is destroyed
    // after the lock is released: its destructor takes the lock too.
    std::unique_ptr<SpeechVoice> voice;
    std::lock_guard<std::mutex> hold(g_engineLock);
    if (g_active)
        return nullptr;
    if (!StartEngine() || espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE) != ENS_OK
        || espeak_ng_SetParameter(espeakRATE, WordsPerMinute(rate), 0) != ENS_OK)
        return nullptr;

    voice.reset(new SpeechVoice());
    voice->m_sampleRate = espeak_ng_GetSampleRate();
    voice->m_sink = std::move(sink);
    if (!voice->m_sink) {
        SDL_AudioSpec want {};
        want.freq = voice->m_sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return nullptr;
        voice->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (voice->m_device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        SDL_PauseAudioDevice(voice->m_device, 0);
    }
    espeak_SetSynthCallback(SynthCallback);
    g_active = voice.get();
    try {
        voice->m_worker = std::thread(&SpeechVoice::Run, voice.get());
    } catch (...) {
        g_active = nullptr;
        if (voice->m_device != 0) {
            SDL_CloseAudioDevice(voice->m_device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            voice->m_device = 0;
        }
        return nullptr;
    }
    return voice;
}

SpeechVoice::~SpeechVoice()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
        m_cancel = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard<std::mutex> hold(g_engineLock);
    if (g_active == this)
        g_active = nullptr;
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SpeechVoice::Speak(const std::string& text)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending = text;
        m_hasPending = true;
        m_busy = true;
        m_cancel = true;
    }
    m_wake.notify_all();
    DropQueuedAudio();
}

void SpeechVoice::WaitUntilSynthesised()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait(hold, [this] { return !m_busy || m_stopping; });
}

void SpeechVoice::DropQueuedAudio()
{
    if (m_device != 0)
        SDL_ClearQueuedAudio(m_device);
}

int SpeechVoice::Deliver(const short* samples, int count)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_cancel)
            return 1;
    }
    if (samples && count > 0) {
        if (m_sink)
            m_sink(samples, size_t(count));
        else
            SDL_QueueAudio(m_device, samples, Uint32(count) * sizeof(short));
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cancel ? 1 : 0;
}

void SpeechVoice::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_hasPending || m_stopping; });
        if (m_stopping)
            break;
        std::string text;
        text.swap(m_pending);
        m_hasPending = false;
        m_cancel = false;
        hold.unlock();
        // A chunk of the text just cut off may have been queued after the
        // purge in Speak; nothing of it may play before the new text.
        DropQueuedAudio();
        espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
            nullptr, nullptr);
        hold.lock();
        if (!m_hasPending) {
            m_busy = false;
            m_idle.notify_all();
        }
    }
    m_busy = false;
    m_idle.notify_all();
}

} // namespace Platform
