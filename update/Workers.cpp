#include "update/Workers.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace talmsamples::update::workers
{

namespace
{
struct Kept
{
    std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> jobs;
    std::vector<std::unique_ptr<juce::Thread>> outlived;  // running past the teardown: never deleted
    bool keptLoaded = false;
};

// Never destroyed: a worker let go at the teardown may still be running at exit.
Kept& kept()
{
    static auto* k = new Kept();
    return *k;
}

// Made with the first kept job; JUCE deletes it when the plug-in's last instance goes.
class Teardown : public juce::DeletedAtShutdown
{
public:
    ~Teardown() override
    {
        settle (teardownWaitMs);
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Teardown)
};
} // namespace

JUCE_IMPLEMENT_SINGLETON (Teardown)

void keepLoaded (const void* address)
{
   #if ! JUCE_WINDOWS
    Dl_info info {};
    if (dladdr (address, &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
   #else
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                        static_cast<LPCWSTR> (address), &module);
   #endif
}

void adopt (std::unique_ptr<juce::Thread> job)
{
    if (job == nullptr)
        return;
    Teardown::getInstance();
    {
        const std::lock_guard<std::mutex> l (kept().lock);
        kept().jobs.push_back (std::move (job));
    }
    reap();
}

int reap()
{
    std::vector<std::unique_ptr<juce::Thread>> ended;
    int running = 0;
    {
        const std::lock_guard<std::mutex> l (kept().lock);
        auto& jobs = kept().jobs;
        for (auto it = jobs.begin(); it != jobs.end();)
        {
            if ((*it)->isThreadRunning())
            {
                ++running;
                ++it;
            }
            else
            {
                ended.push_back (std::move (*it));
                it = jobs.erase (it);
            }
        }
    }
    ended.clear();  // outside the lock: a job's captures may take a while to go
    return running;
}

bool settle (int boundMs)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + boundMs;
    while (reap() > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= until)
        {
            keepLoaded (reinterpret_cast<const void*> (&keepLoaded));
            const std::lock_guard<std::mutex> l (kept().lock);
            kept().keptLoaded = true;
            for (auto& job : kept().jobs)
                kept().outlived.push_back (std::move (job));
            kept().jobs.clear();
            return false;
        }
        juce::Thread::sleep (2);
    }
    return true;
}

bool libraryKeptLoaded()
{
    const std::lock_guard<std::mutex> l (kept().lock);
    return kept().keptLoaded;
}

} // namespace talmsamples::update::workers
