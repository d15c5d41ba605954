/*
 * Builds the program's message boxes next to the stock LookAndFeel_V2 boxes made from the same
 * arguments and compares their geometry. It also checks the icon size at three sample points and
 * the window flags. Finally it samples pixels from a snapshot to check the box's colours, outline
 * and icon.
 */
#include "tests/TestHelpers.h"

using namespace juce;

class LookAndFeelTests : public UnitTest
{
public:
    LookAndFeelTests() : UnitTest ("Look and feel of message boxes", "app") {}

    void runTest() override
    {
        auto& lf = getTestLookAndFeel();

        beginTest ("Boxes are 50 pixels larger around the same centre; their buttons move by (25, 40)");
        {
            // Calling the base class explicitly gives the unchanged layout, which the overridden
            // box is measured against.
            std::unique_ptr<AlertWindow> plain (lf.LookAndFeel_V2::createAlertWindow ("Title", "Message", "Retry", "Ignore",
                                                                                       "Cancel Installation",
                                                                                       MessageBoxIconType::QuestionIcon, 3, nullptr));
            std::unique_ptr<AlertWindow> ours (lf.createAlertWindow ("Title", "Message", "Retry", "Ignore", "Cancel Installation",
                                                                     MessageBoxIconType::QuestionIcon, 3, nullptr));

            // expanded (25) grows each side by 25, so width and height grow by 50 and the centre
            // stays the same.
            expectEquals (ours->getBounds(), plain->getBounds().expanded (25));

            // Children are matched by index, so both boxes must create their children in the same
            // order; only text buttons are compared.
            for (int i = 0; i < plain->getNumChildComponents(); ++i)
                if (auto* button = dynamic_cast<TextButton*> (plain->getChildComponent (i)))
                    expectEquals (ours->getChildComponent (i)->getPosition(), button->getPosition() + Point<int> (25, 40));
        }

        beginTest ("The icon size follows the box and text heights");
        {
            // These three calls pin the icon size for two box heights and two text heights,
            // including the case where the last argument is true.
            expectEquals (MyLookAndFeel::getAlertIconSize (98, 50, false), 118);
            expectEquals (MyLookAndFeel::getAlertIconSize (300, 50, false), 130);
            expectEquals (MyLookAndFeel::getAlertIconSize (300, 40, true), 90);
            expect (lf.getAlertBoxWindowFlags() == ComponentPeer::windowAppearsOnTaskbar);
        }

        beginTest ("A box is white with a black outline and a black character icon");
        {
            std::unique_ptr<AlertWindow> box (lf.createAlertWindow ("Internal Error", "Please contact support", {}, {}, {},
                                                                    MessageBoxIconType::InfoIcon, 0, nullptr));
            // The snapshot is taken at scale 1, so its pixel coordinates are the component's own
            // coordinates.
            auto image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
            auto w = image.getWidth();

            // The top-centre pixel lies on the outline, so it must be dark.
            expect (image.getPixelAt (w / 2, 0).getBrightness() < 0.3f);
            // This point near the top-right corner lies inside the outline and away from the icon,
            // so it must be pure white.
            expect (image.getPixelAt (w - 10, 10) == Colours::white);

            int dark = 0;
            // Counts the dark pixels in the top-left 100 by 100 square, where the icon is drawn.
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    dark += image.getPixelAt (x, y).getBrightness() < 0.2f ? 1 : 0;

            expect (dark > 100, "the character icon is drawn in the top-left corner");
            expect (lf.boldItalicTypeface != nullptr);
        }
    }
};

static LookAndFeelTests lookAndFeelTests;
