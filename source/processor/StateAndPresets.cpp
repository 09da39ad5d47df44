// State document, host chunk and factory-preset blend of TavrinSorvelProcessor.
#include "Presets.h"
#include "../editor/TavrinSorvelEditor.h"
#include "StateDocument.h"
#include "TavrinSorvelProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace
{
const juce::Identifier kStateType ("STATE");
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");
const juce::Identifier kPresetIndexProperty ("presetIndex");
const juce::Identifier kPresetAmountProperty ("presetAmount");

/** A number of a document, read without undefined behaviour on the way:
    JUCE's number reader keeps the exponent in an int and overflows beyond
    nine digits, so such a number reads as NaN (not a number we can read);
    doubles beyond the float range become infinities, which the parameters
    clamp to their limits like any other out-of-range value, where converting
    them to float would be undefined. */
double documentNumber (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().toStdString();
        for (auto e = text.find_first_of ("eE"); e != std::string::npos; e = text.find_first_of ("eE", e + 1))
        {
            auto digits = e + 1;
            if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
                ++digits;
            const auto end = text.find_first_not_of ("0123456789", digits);
            if ((end == std::string::npos ? text.size() : end) - digits > 9)
                return std::numeric_limits<double>::quiet_NaN();
        }
    }

    const auto v = static_cast<double> (value);
    constexpr auto maxFloat = static_cast<double> (std::numeric_limits<float>::max());
    if (std::isfinite (v) && std::abs (v) > maxFloat)
        return std::copysign (std::numeric_limits<double>::infinity(), v);
    return v;
}

/** Rebuilds a parsed document as a tree of the parameter tree's own type, so a
    document read with a differently cased root is saved again as STATE.
    Values are read here, once, by documentNumber, and stored as numbers, so
    the parameter tree never parses text itself: a child whose value is NaN is
    dropped (the parameters' clamp cannot mend a NaN, and such a parameter
    should keep what it has, like one the document does not name). The
    parameter tree matches children to parameters by id whatever their element
    name, so this applies to every child. */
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
        auto copy = child.createCopy();
        if (child.hasProperty (kValueProperty))
        {
            const auto v = documentNumber (child.getProperty (kValueProperty));
            if (std::isnan (v))
                continue;
            copy.setProperty (kValueProperty, v, nullptr);
        }
        tree.appendChild (copy, nullptr);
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

namespace
{
bool isStateDocument (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (kStateType.toString());
}
} // namespace

bool TavrinSorvelProcessor::xmlToState (const juce::XmlElement& xml)
{
    if (! isStateDocument (xml))
        return false;

    auto tree = sanitisedState (xml);

    // Read as a number too: the framework's integer reader overflows on "-2147483648".
    const auto index = documentNumber (tree.getProperty (kPresetIndexProperty, 0));
    presetIndex = std::isfinite (index) ? static_cast<int> (std::clamp (std::trunc (index), -2147483648.0, 2147483647.0)) : 0;
    // Stored unclamped, as applyPreset stores it; only an amount that is not
    // a finite float reads as absent, so a saved state never carries one.
    const auto amount = documentNumber (tree.getProperty (kPresetAmountProperty, 1.0));
    presetAmount = std::isfinite (amount) ? static_cast<float> (amount) : 1.0f;

    // The parameter tree would reset a parameter the document does not name to
    // its default, so such parameters get an element holding their current
    // value. Every other parameter is set from its element (clamped and snapped
    // by the parameter); ids nobody knows stay in the tree and do nothing.
    // Only elements of real parameters are carried over: unknown ids left by
    // an earlier document would otherwise pile up, load after load.
    std::set<juce::String> named;
    for (const auto& child : tree)
        if (child.hasProperty (kIdProperty))
            named.insert (child.getProperty (kIdProperty).toString());

    const auto current = apvts.copyState();
    for (const auto& element : current)
    {
        const auto id = element.getProperty (kIdProperty).toString();
        if (element.hasType (kParamType) && apvts.getParameter (id) != nullptr && named.count (id) == 0)
            tree.appendChild (element.createCopy(), nullptr);
    }

    apvts.replaceState (tree);
    ++statesApplied;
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
    // The container copyXmlToBinary writes, read as getXmlFromBinary would:
    // chunks of 8 bytes or fewer, another magic number and a length of 0 or
    // below are refused, and no more text is read than the chunk holds. The
    // text then goes through the same checks as a preset file, which the
    // framework's reader alone does not make.
    constexpr juce::uint32 kMagic = 0x21324356;   // "VC2!"
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    const int textBytes = std::min (sizeInBytes - 8, length);
    if (textBytes <= 0 || static_cast<size_t> (textBytes) > statedoc::kMaxTextBytes)
        return;

    if (auto xml = statedoc::parse (bytes + 8, static_cast<size_t> (textBytes)))
    {
        if (! isStateDocument (*xml))
            return;
        // The Standalone's "Load a saved state..." replaces the settings of an
        // open window: UNDO takes it back. (At the start no window is open yet;
        // in a host, a recall is the host's to undo.)
        if (wrapperType == wrapperType_Standalone && juce::MessageManager::existsAndIsCurrentThread())
            if (auto* window = dynamic_cast<TavrinSorvelEditor*> (getActiveEditor()))
                window->settingsAboutToBeReplaced();
        xmlToState (*xml);
    }
}

float TavrinSorvelProcessor::presetTarget (int index, float amount, int row)
{
    const auto& d = vqp2::paramDef (row);
    if (d.presetLocked != 0)
        return std::numeric_limits<float>::quiet_NaN();

    const float a = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
    const bool takeSwitchTargets = amount >= 0.5f;

    const auto& list = vqp2::presets();
    const vqp2::PresetDef* preset = (index >= 0 && index < static_cast<int> (list.size()))
                                        ? &list[static_cast<size_t> (index)]
                                        : nullptr;
    float target = d.def;
    if (preset != nullptr)
        for (const auto& [presetRow, value] : preset->values)
            if (presetRow == row)
                target = value;

    float v;
    if (d.type == vqp2::kFloat)
        v = d.neutral + (target - d.neutral) * a;
    else
        v = takeSwitchTargets ? target : d.neutral;
    return std::clamp (v, d.min, d.max);
}

void TavrinSorvelProcessor::applyPreset (int index, float amount)
{
    // NaN would survive std::clamp and reach the parameters; it blends like 0,
    // which is also what the switch rule makes of it, and is remembered as 0
    // so a saved state never carries it. Other amounts are kept unclamped.
    presetIndex = index;
    presetAmount = std::isnan (amount) ? 0.0f : amount;

    for (int i = 0; i < vqp2::kNumParams; ++i)
    {
        const float v = presetTarget (index, amount, i);
        auto* p = apvts.getParameter (vqp2::paramDef (i).id);
        if (std::isnan (v) || p == nullptr)
            continue;

        // convertTo0to1 also snaps the value to the parameter's step.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
}
