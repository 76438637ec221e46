#include "processor/UndoHistory.h"

#include <cmath>
#include <limits>

namespace spcz
{

bool Snapshot::operator== (const Snapshot& other) const noexcept
{
    if (values.size() != other.values.size() || tag != other.tag)
        return false;

    for (size_t i = 0; i < values.size(); ++i)
        if (! (values[i] == other.values[i]))  // a NaN on either side compares unequal
            return false;

    return true;
}

namespace
{
    // Searches from the newest entry down and skips those equal to the present state, since going
    // back to them would change nothing. With entries A, B, B and B present, the result is 0; -1
    // means nothing to undo.
    int firstDifferentFrom (const std::vector<Snapshot>& undo, const Snapshot& now)
    {
        for (int i = (int) undo.size(); --i >= 0;)
            if (undo[(size_t) i] != now)
                return i;

        return -1;
    }

    // Sets the flag for its lifetime, only when asked (the flag belongs to the message thread).
    struct ScopedFlag
    {
        ScopedFlag (bool& f, bool set) : flag (f), active (set)
        {
            if (active)
            {
                previous = flag;
                flag = true;
            }
        }
        ~ScopedFlag()
        {
            if (active)
                flag = previous;
        }
        bool& flag;
        bool active, previous = false;
    };
}

UndoHistory::UndoHistory (juce::AudioProcessor& processor, int capacityToUse)
    : capacity (juce::jmax (1, capacityToUse))
{
    for (auto* p : processor.getParameters())
    {
        params.push_back (p);
        p->addListener (this);
    }

    staged.resize (params.size());
}

UndoHistory::~UndoHistory()
{
    for (auto* p : params)
        p->removeListener (this);
}

void UndoHistory::parameterValueChanged (int, float) {}

void UndoHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (! gestureIsStarting || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // apply opens a gesture for each parameter it changes, which calls back into here; without
    // this test an undo would record checkpoints of its own half-applied states.
    if (applying || suspended.load() > 0)
        return;

    // The framework calls this with the parameter's listener lock held, and an operation
    // holding operationLock may wait for that lock (a host restore's parameter tree can set a
    // parameter): the gesture's checkpoint therefore takes stacksLock only. It records the
    // staged values of an operation still being handed over, so no half-done state stays in
    // the history.
    record();
}

Snapshot UndoHistory::capture() const
{
    // The staged values first, then the parameters: a value no longer staged has already
    // reached its parameter, so no value is missed between the two reads.
    const auto stagedNow = stagedValues();

    Snapshot s;
    s.values.reserve (params.size());

    for (size_t i = 0; i < params.size(); ++i)
        s.values.push_back (std::isnan (stagedNow[i]) ? params[i]->getValue() : stagedNow[i]);

    if (tagGetter)
        s.tag = tagGetter();

    return s;
}

void UndoHistory::apply (const Snapshot& s)
{
    {
        const juce::ScopedLock whole (operationLock);
        stage (s);
    }

    handOver();
}

void UndoHistory::stage (const Snapshot& s)
{
    const auto n = juce::jmin (params.size(), s.values.size());

    for (size_t i = 0; i < n; ++i)
        stageValue (i, s.values[i]);  // a damaged value never reaches a parameter

    if (tagSetter)
        tagSetter (s.tag);
}

void UndoHistory::stageValue (size_t index, float target, float tolerance)
{
    if (index >= params.size() || ! std::isfinite (target))
        return;

    const auto live = params[index]->getValue();
    const juce::SpinLock::ScopedLockType sl (stagedLock);
    auto& st = staged[index];
    const auto now = st.pending ? st.value : live;

    if (now == target || std::abs (now - target) <= tolerance)
        return;

    st.value = target;
    ++st.generation;
    st.pending = true;
}

void UndoHistory::handOver (bool inGestures)
{
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    for (size_t i = 0; i < params.size(); ++i)
    {
        float target = 0.0f;
        juce::uint32 generation = 0;

        {
            const juce::SpinLock::ScopedLockType sl (stagedLock);
            auto& st = staged[i];

            // Another thread handing this one over also hands over what is staged meanwhile.
            if (! st.pending || st.handing)
                continue;

            st.handing = true;
            target = st.value;
            generation = st.generation;
        }

        auto* p = params[i];

        try
        {
            for (;;)
            {
                if (! (p->getValue() == target))
                {
                    const ScopedFlag flag (applying, onMessageThread);

                    if (inGestures)
                        p->beginChangeGesture();
                    p->setValueNotifyingHost (target);
                    if (inGestures)
                        p->endChangeGesture();
                }

                const juce::SpinLock::ScopedLockType sl (stagedLock);
                auto& st = staged[i];

                if (st.generation == generation)
                {
                    st.pending = false;
                    st.handing = false;
                    break;
                }

                target = st.value;  // staged again while the host was told: that one now
                generation = st.generation;
            }
        }
        catch (...)
        {
            const juce::SpinLock::ScopedLockType sl (stagedLock);
            staged[i].handing = false;
            throw;
        }
    }
}

std::vector<float> UndoHistory::stagedValues() const
{
    std::vector<float> values (params.size(), std::numeric_limits<float>::quiet_NaN());
    const juce::SpinLock::ScopedLockType sl (stagedLock);

    for (size_t i = 0; i < staged.size(); ++i)
        if (staged[i].pending)
            values[i] = staged[i].value;

    return values;
}

void UndoHistory::dropStaleFuture()
{
    // A parameter or tag changed since the last checkpoint, undo or redo makes the redo entries a
    // future of some other state, so they are dropped.
    if (! stacks.redo.empty() && capture() != stacks.lastKnown)
        stacks.redo.clear();
}

void UndoHistory::checkpoint()
{
    const juce::ScopedLock whole (operationLock);
    record();
}

void UndoHistory::record()
{
    const juce::ScopedLock sl (stacksLock);

    dropStaleFuture();
    auto s = capture();

    // Repeated checkpoints of one state add a single entry, yet lastKnown is refreshed below
    // either way.
    if (stacks.undo.empty() || stacks.undo.back() != s)
    {
        stacks.undo.push_back (s);

        // Drops the oldest entry. The capacity is at least 1, so the entry just added survives.
        if ((int) stacks.undo.size() > capacity)
            stacks.undo.erase (stacks.undo.begin());
    }

    stacks.lastKnown = std::move (s);
}

int UndoHistory::firstDifferentFromNow() const
{
    const juce::ScopedLock sl (stacksLock);
    return firstDifferentFrom (stacks.undo, capture());
}

void UndoHistory::undo()
{
    {
        const juce::ScopedLock whole (operationLock);
        Snapshot target;

        {
            const juce::ScopedLock sl (stacksLock);

            dropStaleFuture();
            auto now = capture();
            const auto i = firstDifferentFrom (stacks.undo, now);

            if (i < 0)
                return;

            stacks.redo.push_back (std::move (now));
            target = stacks.undo[(size_t) i];
            stacks.undo.resize ((size_t) i);
        }

        stage (target);

        const juce::ScopedLock sl (stacksLock);
        stacks.lastKnown = std::move (target);
    }

    // The host is told once every lock is released.
    handOver();
}

void UndoHistory::redo()
{
    {
        const juce::ScopedLock whole (operationLock);
        Snapshot target;

        {
            const juce::ScopedLock sl (stacksLock);

            dropStaleFuture();

            if (stacks.redo.empty())
                return;

            stacks.undo.push_back (capture());
            target = std::move (stacks.redo.back());
            stacks.redo.pop_back();
        }

        stage (target);

        const juce::ScopedLock sl (stacksLock);
        stacks.lastKnown = std::move (target);
    }

    handOver();
}

void UndoHistory::clear()
{
    const juce::ScopedLock whole (operationLock);
    const juce::ScopedLock sl (stacksLock);
    stacks = Stacks();
}

bool UndoHistory::canRedo() const
{
    const juce::ScopedLock sl (stacksLock);
    // With an empty redo stack the parameters are not read at all.
    return ! stacks.redo.empty() && capture() == stacks.lastKnown;
}

UndoHistory::Availability UndoHistory::availability() const
{
    const juce::ScopedLock sl (stacksLock);
    const auto now = capture();
    return { firstDifferentFrom (stacks.undo, now) >= 0,
             ! stacks.redo.empty() && now == stacks.lastKnown };
}

std::vector<Snapshot> UndoHistory::undoEntries() const
{
    const juce::ScopedLock sl (stacksLock);
    return stacks.undo;
}

std::vector<Snapshot> UndoHistory::redoEntries() const
{
    const juce::ScopedLock sl (stacksLock);
    return stacks.redo;
}

} // namespace spcz
