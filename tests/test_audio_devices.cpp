// The audio device types the Standalone offers in its settings: JACK beside ALSA, built from the
// same shared code the Standalone links.

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

TEST (AudioDevices, TheStandaloneOffersJackBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    juce::StringArray names;

    for (auto* type : types)
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}
