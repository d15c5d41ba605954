/*
 * Gives message and progress boxes their own look and tells the current Environment of each box.
 * createAlertWindow makes a box with no icon and at most one button a ProgressWindow, and leaves
 * others to the base class. It then grows each box by 25 pixels on every side and moves its
 * buttons. drawAlertBox paints the white rounded box, a large letter sized by getAlertIconSize as
 * the icon, and the text beside it. The constructor sets the box colours and loads the embedded
 * typeface, which the destructor releases.
 */
#include "app/MyLookAndFeel.h"

#include "app/Environment.h"

#include "resources/BinaryData.h"

using namespace juce;

MyLookAndFeel::MyLookAndFeel()
{
    setColour (AlertWindow::backgroundColourId, Colour (0xffffffff));
    setColour (AlertWindow::outlineColourId, Colour (0xff000000));
    setColour (AlertWindow::textColourId, Colour (0xff000000));
    setColour (ComboBox::outlineColourId, Colour (0xff000000));

    // The typeface is made from the font data built into the program, not from an installed font.
    boldItalicTypeface = Typeface::createSystemTypefaceFor (BinaryData::RubikBoldItalic_goo_ttf,
                                                            (size_t) BinaryData::RubikBoldItalic_goo_ttfSize);
}

MyLookAndFeel::~MyLookAndFeel()
{
    boldItalicTypeface = nullptr;
}

//==============================================================================
namespace
{
    /** The window of background work such as a folder search. It is modal like every box, but
        the frame of the window behind it (its close button) stays usable: a quit then ends the
        work instead of waiting for it. Clicks inside that window are still blocked. */
    struct ProgressWindow : public AlertWindow
    {
        using AlertWindow::AlertWindow;

        bool canModalEventBeSentToComponent (const Component* target) override
        {
            // Only top-level components other than the box itself pass; a child inside the main
            // window is not on the desktop, so clicks on it stay blocked.
            return target != nullptr && target != this && target->isOnDesktop();
        }
    };
}

AlertWindow* MyLookAndFeel::createAlertWindow (const String& title, const String& message,
                                               const String& button1, const String& button2,
                                               const String& button3, MessageBoxIconType iconType,
                                               int numButtons, Component* associatedComponent)
{
    AlertWindow* window = nullptr;

    // Every box of the program has an icon; only progress windows come without one.
    if (iconType == MessageBoxIconType::NoIcon && numButtons <= 1)
    {
        window = new ProgressWindow (title, message, iconType, associatedComponent);

        // The single button answers both Escape and Return, with result 0.
        if (numButtons == 1)
            window->addButton (button1, 0, KeyPress (KeyPress::escapeKey), KeyPress (KeyPress::returnKey));
    }
    else
    {
        // Boxes with an icon or several buttons are built by LookAndFeel_V2's version.
        window = LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                    iconType, numButtons, associatedComponent);
    }

    auto bounds = window->getBounds();
    // For example, a box at (100, 100) of 300 by 150 becomes (75, 75) of 350 by 200.
    window->setBounds (bounds.getX() - 25, bounds.getY() - 25, bounds.getWidth() + 50, bounds.getHeight() + 50);

    // Adding 25 undoes the left edge's shift, so buttons keep their place across; 40 down undoes
    // the top's 25 and lowers them 15 more.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<TextButton*> (child))
            button->setTopLeftPosition (button->getX() + 25, button->getY() + 40);

    // Told after resizing and before the box is shown.
    Environment::get().alertCreated (*window, title, message);

    return window;
}

int MyLookAndFeel::getAlertIconSize (int boundsHeight, int textAreaHeight, bool hasExtraComponentsOrManyButtons)
{
    // A box 200 high gets jmin (130, 220) = 130; with extra components and a text area 40 high it
    // gets jmin (130, 90) = 90.
    auto iconSize = jmin (130, boundsHeight + 20);

    if (hasExtraComponentsOrManyButtons)
        iconSize = jmin (iconSize, textAreaHeight + 50);

    return iconSize;
}

void MyLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea, TextLayout& textLayout)
{
    g.setColour (alert.findColour (AlertWindow::outlineColourId));
    // The outline covers the full bounds; the fill below stays 1 pixel inside it and clipped to
    // it.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);

    auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);

    g.setColour (alert.findColour (AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    auto iconSize = getAlertIconSize (bounds.getHeight(), textArea.getHeight(),
                                      alert.containsAnyExtraComponents() || alert.getNumButtons() > 2);
    auto iconSpace = 0;

    if (alert.getAlertType() != MessageBoxIconType::NoIcon)
    {
        // WarningIcon gives "!", InfoIcon gives "i", and any other icon type gives "?".
        auto character = alert.getAlertType() == MessageBoxIconType::WarningIcon ? "!"
                       : alert.getAlertType() == MessageBoxIconType::InfoIcon    ? "i"
                                                                                 : "?";
        // The icon square starts a tenth of its size above and left of the corner and is clipped
        // there; at size 130 it is (-13, -13) 130 by 130.
        Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);

        GlyphArrangement glyphs;
        glyphs.addFittedText (Font ((float) iconSize * 0.9f, Font::bold), character,
                              (float) iconRect.getX(), (float) iconRect.getY(),
                              (float) iconRect.getWidth(), (float) iconRect.getHeight(),
                              Justification::centred, 0);
        Path icon;
        glyphs.createPath (icon);

        g.setColour (alert.findColour (AlertWindow::textColourId));
        g.fillPath (icon);

        // The text moves right by the icon's size only when an icon was drawn.
        iconSpace = iconSize;
    }

    g.setColour (alert.findColour (AlertWindow::textColourId));
    // The text starts 30 pixels down, and its height leaves the button height plus 20 pixels free
    // at the bottom.
    textLayout.draw (g, Rectangle<float> ((float) (bounds.getX() + iconSpace), 30.0f,
                                          (float) bounds.getWidth(),
                                          (float) (bounds.getHeight() - getAlertWindowButtonHeight() - 20)));
}

int MyLookAndFeel::getAlertBoxWindowFlags()
{
    // The only flag asked for is appearing on the taskbar.
    return ComponentPeer::windowAppearsOnTaskbar;
}
