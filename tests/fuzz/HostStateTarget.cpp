// The host's state block, as setStateInformation receives it. The first byte chooses the form:
// even, the bytes as they are (the wrapper included); odd, the rest as XML text that the target
// wraps as hosts store it, so that the search spends its time inside the document. An accepted
// state is written, read and written again, then a learn is made and the same holds.
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize (int*, char***) { return fuzz::initialiseWithProcessor(); }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::freshProcessor();

    juce::MemoryBlock input;
    bool wrapped = true;
    if (size > 0 && (data[0] & 1) != 0)
        input = fuzz::wrapXml (data + 1, size - 1);
    else
    {
        input.append (data, size);
        // Anything without the wrapper's magic number and a size that fits is no state at all.
        uint32_t magic = 0, length = 0;
        if (size >= 8)
        {
            std::memcpy (&magic, data, 4);
            std::memcpy (&length, data + 4, 4);
        }
        wrapped = size >= 8 && magic == 0x21324356u && (uint64_t) length + 8 <= size;
    }

    const auto before = fuzz::stateOf (p);
    const auto accepted = p.restoreHostState (input.getData(), (int) input.getSize());

    fuzz::require (wrapped || ! accepted, "a block that is no state was taken");
    if (! accepted)
        fuzz::require (fuzz::stateOf (p) == before, "a refused state changed the state");

    fuzz::requireLegal (p);

    // A state the plug-in took and wrote again is taken again and written the same; and so after
    // one more learn.
    fuzz::requireStateRoundTrip (p);
    if (accepted)
        fuzz::learnFrom (p, data, size);

    // The undo history holds nothing from before the restore, and undoing is harmless.
    p.undo.undo();
    fuzz::requireLegal (p);
    return 0;
}
