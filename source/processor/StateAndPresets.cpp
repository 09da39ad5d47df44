// State document, host chunk and factory-preset blend of TavrinSorvelProcessor.
#include "Presets.h"
#include "TavrinSorvelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier kStateType ("STATE");
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");
const juce::Identifier kPresetIndexProperty ("presetIndex");
const juce::Identifier kPresetAmountProperty ("presetAmount");

/** Rebuilds a parsed document as a tree of the parameter tree's own type, so a
    document read with a differently cased root is saved again as STATE, and
    drops any PARAM whose value reads as NaN: the clamp in the parameters cannot
    mend a NaN, and such a parameter should simply keep what it has, like one
    the document does not name. */
juce::ValueTree sanitisedState (const juce::XmlElement& xml)
{
    const auto parsed = juce::ValueTree::fromXml (xml);
    juce::ValueTree tree (kStateType);

    for (int i = 0; i < parsed.getNumProperties(); ++i)
    {
        const auto name = parsed.getPropertyName (i);
        tree.setProperty (name, parsed.getProperty (name), nullptr);
    }

    for (const auto& child : parsed)
    {
        if (child.hasType (kParamType) && child.hasProperty (kValueProperty)
            && std::isnan (static_cast<double> (child.getProperty (kValueProperty))))
            continue;

        tree.appendChild (child.createCopy(), nullptr);
    }
    return tree;
}
} // namespace

std::unique_ptr<juce::XmlElement> TavrinSorvelProcessor::stateToXml()
{
    auto state = apvts.copyState();
    if (! state.isValid())
        return nullptr;

    state.setProperty (kPresetIndexProperty, presetIndex.load(), nullptr);
    state.setProperty (kPresetAmountProperty, static_cast<double> (presetAmount.load()), nullptr);
    return state.createXml();
}

bool TavrinSorvelProcessor::xmlToState (const juce::XmlElement& xml)
{
    if (! xml.getTagName().equalsIgnoreCase (kStateType.toString()))
        return false;

    auto tree = sanitisedState (xml);

    presetIndex = static_cast<int> (tree.getProperty (kPresetIndexProperty, 0));
    // Stored unclamped, as applyPreset stores it; only a NaN reads as absent.
    const auto amount = static_cast<double> (tree.getProperty (kPresetAmountProperty, 1.0));
    presetAmount = std::isnan (amount) ? 1.0f : static_cast<float> (amount);

    // The parameter tree would reset a parameter the document does not name to
    // its default, so such parameters get an element holding their current
    // value. Every other parameter is set from its element (clamped and snapped
    // by the parameter); ids nobody knows stay in the tree and do nothing.
    const auto current = apvts.copyState();
    for (const auto& element : current)
    {
        const auto id = element.getProperty (kIdProperty);
        if (element.hasType (kParamType) && ! tree.getChildWithProperty (kIdProperty, id).isValid())
            tree.appendChild (element.createCopy(), nullptr);
    }

    apvts.replaceState (tree);
    return true;
}

void TavrinSorvelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The framework's container: "VC2!", text length, single-line UTF-8 text, zero byte.
    if (auto xml = stateToXml())
        copyXmlToBinary (*xml, destData);
}

void TavrinSorvelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Rejects chunks of 8 bytes or fewer, another magic number and a length of
    // 0 or below; reads no more text than the chunk holds.
    if (data == nullptr)
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        xmlToState (*xml);
}

void TavrinSorvelProcessor::applyPreset (int index, float amount)
{
    // NaN would survive std::clamp and reach the parameters; it blends like 0,
    // which is also what the switch rule below makes of it, and is remembered
    // as 0 so a saved state never carries it. Other amounts are kept unclamped.
    presetIndex = index;
    presetAmount = std::isnan (amount) ? 0.0f : amount;

    const float a = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
    const bool takeSwitchTargets = amount >= 0.5f;

    const auto& list = vqp2::presets();
    const vqp2::PresetDef* preset = (index >= 0 && index < static_cast<int> (list.size()))
                                        ? &list[static_cast<size_t> (index)]
                                        : nullptr;

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const auto& d = vqp2::paramDef (i);
        if (d.presetLocked != 0)
            continue;

        float target = d.def;
        if (preset != nullptr)
            for (const auto& [row, value] : preset->values)
                if (row == i)
                    target = value;

        float v;
        if (d.type == vqp2::kFloat)
            v = d.neutral + (target - d.neutral) * a;
        else
            v = takeSwitchTargets ? target : d.neutral;

        auto* p = apvts.getParameter (d.id);
        if (p == nullptr)
            continue;

        // convertTo0to1 also snaps the value to the parameter's step.
        p->setValueNotifyingHost (p->convertTo0to1 (std::clamp (v, d.min, d.max)));
    }
}
