/*
 * Keeps whole parameter states on an undo and a redo stack and writes them back to the processor.
 * A gesture start or an explicit checkpoint stores the present state before a change; undo and
 * redo then swap the present state for a stored one. Redo entries stay valid only while the
 * present state equals lastKnown. The stacks are changed under stacksLock, which is released
 * before any parameter is written.
 */
#include "processor/UndoHistory.h"

#include <cmath>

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

    struct ScopedFlag
    {
        explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
        ~ScopedFlag() { flag = previous; }
        bool& flag;
        bool previous;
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

    // The framework calls this with the parameter's listener lock held, which an operation
    // holding operationLock takes whenever it changes a parameter: waiting here for
    // operationLock could deadlock, so the gesture's checkpoint takes stacksLock only. Should a
    // host restore run meanwhile, the restore clears the history after its last parameter
    // change, so no half-restored state stays in it.
    record();
}

Snapshot UndoHistory::capture() const
{
    Snapshot s;
    s.values.reserve (params.size());

    for (auto* p : params)
        s.values.push_back (p->getValue());

    if (tagGetter)
        s.tag = tagGetter();

    return s;
}

void UndoHistory::apply (const Snapshot& s)
{
    const ScopedFlag flag (applying);

    const auto n = juce::jmin (params.size(), s.values.size());

    for (size_t i = 0; i < n; ++i)
    {
        auto* p = params[i];
        const auto target = s.values[i];

        if (! std::isfinite (target))
            continue;  // a damaged snapshot never reaches a parameter

        // Parameters already at their target get no gesture, so the host sees changes only where
        // there are some. A current NaN compares unequal and is therefore overwritten.
        if (! (p->getValue() == target))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }

    if (tagSetter)
        tagSetter (s.tag);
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
        // Removes the target and everything above it; those entries all equal the present state,
        // now on the redo stack. With A, B, C stored and C present, i is 1: B is applied, A stays
        // and C can be redone.
        stacks.undo.resize ((size_t) i);
    }

    // Parameters are changed outside stacksLock: the editor's readers of the history never
    // wait for a parameter's listeners.
    apply (target);

    const juce::ScopedLock sl (stacksLock);
    // Marks the restored state as the known one, so that the next redo is not taken for stale.
    stacks.lastKnown = std::move (target);
}

void UndoHistory::redo()
{
    const juce::ScopedLock whole (operationLock);
    Snapshot target;

    {
        const juce::ScopedLock sl (stacksLock);

        dropStaleFuture();

        if (stacks.redo.empty())
            return;

        // The present state goes onto the undo stack before it is replaced, so undo can return to
        // it.
        stacks.undo.push_back (capture());
        target = std::move (stacks.redo.back());
        stacks.redo.pop_back();
    }

    apply (target);

    const juce::ScopedLock sl (stacksLock);
    stacks.lastKnown = std::move (target);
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
