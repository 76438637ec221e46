#pragma once

#include <juce_core/juce_core.h>

namespace spcz
{

// A string that one thread may replace while another reads it: the processor's user preset
// name, set by program changes and state work on a host thread and read by the editor.
class LockedString
{
public:
    LockedString() = default;
    LockedString (const LockedString&) = delete;

    LockedString& operator= (const juce::String& text)
    {
        juce::String previous;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            previous = std::exchange (value, text);
        }
        return *this;  // the previous text is released outside the lock
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return value;
    }

    operator juce::String() const { return get(); }

    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return get().isNotEmpty(); }
    void clear() { *this = juce::String(); }

    bool operator== (const juce::String& other) const { return get() == other; }
    bool operator!= (const juce::String& other) const { return get() != other; }

    friend juce::String operator+ (const char* a, const LockedString& b) { return juce::String (a) + b.get(); }
    friend juce::String operator+ (const juce::String& a, const LockedString& b) { return a + b.get(); }
    friend juce::String operator+ (const LockedString& a, const char* b) { return a.get() + b; }
    friend juce::String operator+ (const LockedString& a, const juce::String& b) { return a.get() + b; }

private:
    mutable juce::SpinLock lock;
    juce::String value;
};

} // namespace spcz
