// Placeholder until state persistence and factory presets land.
#include "TavrinSorvelProcessor.h"

void TavrinSorvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = stateToXml())
        copyXmlToBinary (*xml, destData);
}

void TavrinSorvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        xmlToState (*xml);
}

std::unique_ptr<juce::XmlElement> TavrinSorvelProcessor::stateToXml()
{
    return apvts.copyState().createXml();
}

bool TavrinSorvelProcessor::xmlToState (const juce::XmlElement&)
{
    return false;
}

void TavrinSorvelProcessor::applyPreset (int index, float amount)
{
    presetIndex = index;
    presetAmount = amount;
}
