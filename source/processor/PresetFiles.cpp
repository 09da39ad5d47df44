#include "PresetFiles.h"

#include "TavrinSorvelProcessor.h"

namespace presetfiles
{
juce::File withPresetExtension (const juce::File& chosen)
{
    // Replaces only the last extension: "my.take.txt" keeps "my.take".
    return chosen.withFileExtension (kExtension);
}

bool savePreset (TavrinSorvelProcessor& processor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto target = withPresetExtension (chosen);
    const auto xml = processor.stateToXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // Written beside the target first, so a full disk or a failed write leaves
    // an existing preset of the same name as it was; the temporary file is
    // deleted when `temp` goes out of scope, whatever happened. The size check
    // is there because a short write() sets no error status on the stream.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;

        const bool written = out.write (text.getData(), text.getDataSize());
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != static_cast<juce::int64> (text.getDataSize()))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool loadPreset (TavrinSorvelProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    if (auto xml = juce::parseXML (file))
        return processor.xmlToState (*xml);

    return false;
}
} // namespace presetfiles
