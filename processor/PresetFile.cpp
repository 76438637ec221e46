#include "processor/PresetFile.h"
#include "processor/FileReplace.h"
#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"
#include "processor/XmlText.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace
{
    const char* const productKey = "SpectrumAnalyzer";

    // Whether the framework's string functions may look at the file's path (see isWholeUtf8).
    bool hasReadablePath (const juce::File& file)
    {
        return spcz::xmltext::isWholeUtf8 (file.getFullPathName().toRawUTF8());
    }

    // The file's name for a message, made from the path's bytes when they are not whole UTF-8.
    juce::String displayName (const juce::File& file)
    {
        if (hasReadablePath (file))
            return file.getFileName();

        const auto* path = file.getFullPathName().toRawUTF8();
        const auto* slash = std::strrchr (path, '/');
        const auto* name = slash != nullptr ? slash + 1 : path;
        return spcz::xmltext::cleaned (juce::String::fromUTF8 (name, (int) std::strlen (name)));
    }

    juce::String quoted (const juce::File& file)
    {
        return "\"" + displayName (file) + "\"";
    }

    const char* const tooLarge = " is too large to be a preset, so it was not loaded.";
    const char* const unreadableName = " has a name that cannot be read as text. Rename the file and try again.";

    SPCZPresetFile::Outcome refused (const juce::File& file, const juce::String& tail)
    {
        // The tail starts with its own space, because it follows the quoted file name directly.
        return { false, quoted (file) + tail, file };
    }

    // The part of a preset file the loader reads; the rest is skipped unread. The root's
    // product attributes are read whatever its name, to say whose preset it is. A value is read
    // from the first child with the parameter's ID whatever its tag (as the parameter tree
    // reads its own state), so a child of another name that has an "id" is kept too, as "CHILD".
    const spcz::safexml::Shape& presetShape()
    {
        static const spcz::safexml::Shape shape {
            productKey, { "program", "product", "productName" }, {
                { "PARAM", { "id", "value" }, {} },
                { nullptr, { "id", "value" }, {}, "CHILD", "id" },
            }
        };
        return shape;
    }

    // The text, without trailing white space, ends with the root's closing tag, or with "/>"
    // when the root has no children: nothing follows the preset, not even a comment.
    bool endsWithRoot (const juce::MemoryBlock& data, const spcz::safexml::Element& root)
    {
        std::string_view text (static_cast<const char*> (data.getData()), data.getSize());

        while (! text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix (1);

        const auto closing = ("</" + root.getTagName() + ">").toStdString();
        const auto endsWith = [&text] (std::string_view tail)
        {
            return text.size() >= tail.size() && text.substr (text.size() - tail.size()) == tail;
        };

        return endsWith (closing) || (root.getNumChildElements() == 0 && endsWith ("/>"));
    }

    // What a message may quote of a text the file gives (another product's name): one short
    // line. Control characters and line or paragraph breaks become spaces; the invisible
    // characters that turn or join the text around them go; runs of white space become one
    // space; a longer text is cut after a few words and ends in an ellipsis. The file's own text
    // is never shown whole, however long or however laid out.
    juce::String excerpt (const juce::String& text)
    {
        constexpr int maxCharacters = 48;
        juce::Array<juce::juce_wchar> kept;
        bool space = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty() && kept.size() <= maxCharacters;)
        {
            const auto c = p.getAndAdvance();

            if (c == 0x00ad || c == 0x061c || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)
                || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff)
                continue;

            if (c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
                || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000)
            {
                space = ! kept.isEmpty();
                continue;
            }

            if (std::exchange (space, false))
                kept.add (' ');
            kept.add (c);
        }

        if (kept.size() > maxCharacters)
        {
            kept.resize (maxCharacters - 1);
            while (! kept.isEmpty() && kept.getLast() == ' ')
                kept.removeLast();
            kept.add (0x2026);
        }

        kept.add (0);
        return juce::String (juce::CharPointer_UTF32 (kept.getRawDataPointer()));
    }

    // What to do about a failed write, from its real cause.
    juce::String adviceFor (int error)
    {
        using spcz::files::Cause;

        switch (spcz::files::causeOf (error))
        {
            case Cause::diskFull:       return "The disk is full; free some space and try again.";
            case Cause::readOnly:       return "Check that the folder is not read-only.";
            case Cause::nameTooLong:    return "The name is too long for the folder; choose a shorter one.";
            case Cause::folderMissing:  return "The folder is no longer there; choose another folder.";
            case Cause::folderInTheWay: return "A folder of that name is in the way; choose another name.";
            case Cause::other:          break;
        }

        return "The system reported: " + spcz::files::describe (error) + ".";
    }

    bool isPlainNumber (const juce::String& text)
    {
        // This filters characters and does not parse: "-12.5e3" passes, while "nan", "inf" and
        // blank text fail.
        const auto t = text.trim();
        return t.isNotEmpty() && t.containsOnly ("0123456789.-+eE");
    }

    // The tests that the text of a preset passes, once read: well-formed and complete XML of
    // this product with usable settings.
    SPCZPresetFile::Outcome examine (const juce::File& file, const juce::MemoryBlock& data,
                                     std::unique_ptr<juce::XmlElement>* xmlOut)
    {
        const juce::String product (SPCZProduct::name);
        const auto damaged = " is damaged or incomplete, so it was not loaded.";

        spcz::safexml::Limits limits;
        limits.maxBytes = (size_t) SPCZPresetFile::maxBytes;
        auto why = spcz::safexml::Refusal::none;
        const auto root = spcz::safexml::parse (data.getData(), data.getSize(), presetShape(), limits, &why);

        // A text of more elements than any preset holds is too large, however well made.
        if (root == nullptr && why == spcz::safexml::Refusal::beyondCounts)
            return refused (file, tooLarge);

        if (root == nullptr || ! endsWithRoot (data, *root))
            return refused (file, damaged);

        const auto productAttr = root->getStringAttribute ("product");

        if (! root->hasTagName (productKey) || ! (productAttr.isEmpty() || productAttr == productKey))
        {
            const auto n = excerpt (root->hasAttribute ("productName") ? root->getStringAttribute ("productName")
                                                                       : productAttr);
            return refused (file, n.isNotEmpty() ? " is a preset for \"" + n + "\", so it was not loaded."
                                                 : " is not a " + product + " preset, so it was not loaded.");
        }

        bool usable = false;

        for (const auto& child : root->getChildren())
            if (child.hasTagName ("PARAM") && child.getStringAttribute ("id").isNotEmpty()
                && isPlainNumber (child.getStringAttribute ("value")))
                usable = true;

        if (! usable)
            return refused (file, " has no " + product + " settings in it, so it was not loaded.");

        // Only the format's own names are left by now, so building the framework's tree interns
        // nothing new.
        if (xmlOut != nullptr)
            *xmlOut = root->createXml();

        return { true, {}, file };
    }
}

juce::File SPCZPresetFile::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Talm Samples")
        .getChildFile ("Spectrum Analyzer")
        .getChildFile ("Presets");
}

juce::File SPCZPresetFile::ensureDefaultFolder()
{
    auto folder = defaultFolder();
    folder.createDirectory();  // a failure is ignored: the chooser then starts elsewhere
    return folder;
}

juce::File SPCZPresetFile::withExtension (const juce::File& file)
{
    if (file == juce::File())
        return {};

    const auto ext = file.getFileExtension();

    if (ext.equalsIgnoreCase (extension))
        return file;

    const auto replaceable = ext.length() >= 2 && ext.length() <= 16
                             && ext.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const auto stem = replaceable ? file.getFileNameWithoutExtension() : file.getFileName();
    // Joined as text: the framework takes a child name that starts with "~" for a home folder.
    return juce::File (file.getParentDirectory().getFullPathName() + juce::File::getSeparatorString() + stem + extension);
}

juce::String SPCZPresetFile::suggestedFileName (const juce::String& presetName)
{
    const auto at = presetName.lastIndexOf (" / ");
    const auto tail = at < 0 ? presetName : presetName.substring (at + 3);
    auto legal = juce::File::createLegalFileName (tail.trim());

    // With the extension the name must fit the 255 bytes a file name may have: it is cut at a
    // character, never inside one.
    const auto room = maxNameBytes - (int) std::strlen (extension);

    while ((int) legal.getNumBytesAsUTF8() > room)
        legal = legal.dropLastCharacters (1);

    legal = legal.trimEnd();

    // "." and ".." (and any name of dots only) name a folder, not a file in it.
    return legal.isEmpty() || legal.containsOnly (".") ? juce::String ("My preset") : legal;
}

SPCZPresetFile::Outcome SPCZPresetFile::save (SPCZProcessor& processor, const juce::File& file)
{
    Outcome out;

    if (! hasReadablePath (file))
        return { false, quoted (file) + unreadableName, file };

    const auto target = withExtension (file);
    out.file = target;

    if (target == juce::File())
    {
        out.message = "No file was chosen.";
        return out;
    }

    // The caller agreed to replace the file it named, not a neighbour that fixing the
    // extension happens to lead to.
    if (target != file && target.exists())
    {
        out.message = quoted (target) + " already exists, so the preset was not saved over it. "
                      "Choose that file to replace it, or choose another name.";
        return out;
    }

    auto xml = processor.userPresetXml();

    if (xml == nullptr)
    {
        out.message = "The settings could not be read.";
        return out;
    }

    // The file keeps the name it was given; the name that the preset and the processor carry is
    // the one the files and states can hold.
    const auto name = spcz::xmltext::cleaned (target.getFileNameWithoutExtension());
    xml->setAttribute ("product", productKey);
    xml->setAttribute ("productName", SPCZProduct::name);
    xml->setAttribute ("presetFormat", 1);
    xml->setAttribute ("presetName", name);

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        out.message = "The folder " + folder.getFullPathName() + " could not be created.";
        return out;
    }

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // What the loader would refuse is not written.
    if ((juce::int64) text.getDataSize() > maxBytes)
    {
        out.message = "The settings are too large to be saved as a preset.";
        return out;
    }

    // Nor is anything that it would refuse for another reason.
    const juce::MemoryBlock written (text.getData(), text.getDataSize());

    if (! examine (target, written, nullptr).ok)
    {
        out.message = "The settings could not be written in a form that loads again, so the preset was not saved.";
        return out;
    }

    if (beforeWrite)
        beforeWrite (target);

    const auto replaced = spcz::files::replaceContents (target, text.getData(), text.getDataSize());

    if (! replaced.ok)
    {
        out.message = "The preset could not be written to " + target.getFullPathName() + ". "
                      + adviceFor (replaced.error);
        return out;
    }

    processor.userPresetName = name;
    out.ok = true;
    return out;
}

SPCZPresetFile::Outcome SPCZPresetFile::check (const juce::File& file, std::unique_ptr<juce::XmlElement>* xmlOut)
{
    const juce::String product (SPCZProduct::name);

    if (! hasReadablePath (file))
        return refused (file, unreadableName);

    if (! file.getFileExtension().equalsIgnoreCase (extension))
        return refused (file, " is not a " + product + " preset. " + product + " presets end in "
                                  + extension + ".");

    // Only a regular file, checked before it is read (a FIFO or a device is never opened for
    // a wait or read), and never read whole when it is above the limit.
    auto read = spcz::files::readRegularFile (file, (size_t) maxBytes, [&file]
    {
        if (afterSizeCheck)
            afterSizeCheck (file);
    });

    using Status = spcz::files::Read::Status;

    switch (read.status)
    {
        case Status::ok:         break;
        case Status::empty:      return refused (file, " is empty, so it was not loaded.");
        case Status::tooLarge:   return refused (file, tooLarge);
        case Status::missing:
        case Status::notAFile:
        case Status::unreadable: return refused (file, " could not be found.");
    }

    const auto& data = read.data;

    return examine (file, data, xmlOut);
}

SPCZPresetFile::Outcome SPCZPresetFile::load (SPCZProcessor& processor, const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> xml;
    auto out = check (file, &xml);

    if (! out.ok)
        return out;

    // The processor compares the root tag with its own state type and returns false before
    // changing anything. The preset is named after the file, not its presetName attribute, so
    // renaming the file renames the preset.
    if (! processor.loadUserPresetState (*xml, file.getFileNameWithoutExtension()))
        return refused (file, " is not a " + juce::String (SPCZProduct::name)
                                  + " preset, so it was not loaded.");

    return out;
}
