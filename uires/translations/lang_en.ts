<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>MacroWindow</name>
    <message>
        <source>Key assignment</source>
        <translation>Key assignment</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Recorded keys</source>
        <translation>Recorded keys</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Macro groups</source>
        <translation>Macro groups</translation>
    </message>
    <message>
        <source>New</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Key code</source>
        <translation>Key code</translation>
    </message>
    <message>
        <source>Key name</source>
        <translation>Key name</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Delay (ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>Repeat count</source>
        <translation>Repeat count</translation>
    </message>
    <message>
        <source>Record delays</source>
        <translation>Record delays</translation>
    </message>
    <message>
        <source>Fixed delay</source>
        <translation>Fixed delay</translation>
    </message>
    <message>
        <source>No delay</source>
        <translation>No delay</translation>
    </message>
    <message>
        <source>Delay between keys</source>
        <translation>Delay between keys</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>Start record</translation>
    </message>
    <message>
        <source>Play mode</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>Play the set number of times</source>
        <translation>Play the set number of times</translation>
    </message>
    <message>
        <source>Repeat while the key is held</source>
        <translation>Repeat while the key is held</translation>
    </message>
    <message>
        <source>Repeat until the key is pressed again</source>
        <translation>Repeat until the key is pressed again</translation>
    </message>
    <message>
        <source>Repeat until another key is pressed</source>
        <translation>Repeat until another key is pressed</translation>
    </message>
    <message>
        <source>Repeat until any key is pressed</source>
        <translation>Repeat until any key is pressed</translation>
    </message>
    <message>
        <source>Single key</source>
        <translation>Single key</translation>
    </message>
    <message>
        <source>Press a key on the keyboard: this key will send it instead.</source>
        <translation>Press a key on the keyboard: this key will send it instead.</translation>
    </message>
    <message>
        <source>Key to send</source>
        <translation>Key to send</translation>
    </message>
    <message>
        <source>Choose the function that this key will carry out.</source>
        <translation>Choose the function that this key will carry out.</translation>
    </message>
    <message>
        <source>Choose the key combination that this key will send.</source>
        <translation>Choose the key combination that this key will send.</translation>
    </message>
    <message>
        <source>Capture a key</source>
        <translation>Capture a key</translation>
    </message>
    <message>
        <source>Function key</source>
        <translation>Function key</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>Key combination</source>
        <translation>Key combination</translation>
    </message>
    <message>
        <source>Combination</source>
        <translation>Combination</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Remove assignment</source>
        <translation>Remove assignment</translation>
    </message>
    <message>
        <source>No function keys are configured: config.xml lists none.</source>
        <translation>No function keys are configured: config.xml lists none.</translation>
    </message>
    <message>
        <source>No key combinations are configured: config.xml lists none.</source>
        <translation>No key combinations are configured: config.xml lists none.</translation>
    </message>
    <message>
        <source>● Recording</source>
        <translation>● Recording</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Choose a macro group, or create one with New.</source>
        <translation>Choose a macro group, or create one with New.</translation>
    </message>
    <message>
        <source>The chosen macro group is empty: record keys into it first.</source>
        <translation>The chosen macro group is empty: record keys into it first.</translation>
    </message>
    <message>
        <source>Press the key that this key will send.</source>
        <translation>Press the key that this key will send.</translation>
    </message>
    <message>
        <source>Choose a function key.</source>
        <translation>Choose a function key.</translation>
    </message>
    <message>
        <source>Choose a key combination.</source>
        <translation>Choose a key combination.</translation>
    </message>
    <message>
        <source>This key combination lists no keys.</source>
        <translation>This key combination lists no keys.</translation>
    </message>
    <message>
        <source>Import macro groups</source>
        <translation>Import macro groups</translation>
    </message>
    <message>
        <source>Export macro groups</source>
        <translation>Export macro groups</translation>
    </message>
    <message>
        <source>Macro library (*.xml)</source>
        <translation>Macro library (*.xml)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>%1 could not be imported: %2</source>
        <translation>%1 could not be imported: %2</translation>
    </message>
    <message>
        <source>Choose a macro library exported by this program. Your macro groups are unchanged.</source>
        <translation>Choose a macro library exported by this program. Your macro groups are unchanged.</translation>
    </message>
    <message>
        <source>The imported groups could not be saved: %1</source>
        <translation>The imported groups could not be saved: %1</translation>
    </message>
    <message>
        <source>Nothing was added. Check that the settings folder can be written, then try again.</source>
        <translation>Nothing was added. Check that the settings folder can be written, then try again.</translation>
    </message>
    <message>
        <source>%1 holds no macro groups: nothing was added.</source>
        <translation>%1 holds no macro groups: nothing was added.</translation>
    </message>
    <message>
        <source>Macro groups added: %1 (from %2).</source>
        <translation>Macro groups added: %1 (from %2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was added as &quot;%2&quot;: the name was taken.</source>
        <translation>&quot;%1&quot; was added as &quot;%2&quot;: the name was taken.</translation>
    </message>
    <message>
        <source>Your other macro groups are unchanged.</source>
        <translation>Your other macro groups are unchanged.</translation>
    </message>
    <message>
        <source>There are no macro groups to export.</source>
        <translation>There are no macro groups to export.</translation>
    </message>
    <message>
        <source>Macro groups exported: %1 (to %2).</source>
        <translation>Macro groups exported: %1 (to %2).</translation>
    </message>
    <message>
        <source>The macro groups could not be exported: %1</source>
        <translation>The macro groups could not be exported: %1</translation>
    </message>
    <message>
        <source>Choose a folder you can write to, then try again.</source>
        <translation>Choose a folder you can write to, then try again.</translation>
    </message>
    <message>
        <source>key up</source>
        <translation>key up</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Delete the macro group &quot;%1&quot; and its %n recorded key event(s)?</source>
        <translation>Delete the macro group &quot;%1&quot; and its %n recorded key event(s)?</translation>
    </message>
    <message>
        <source>No key plays it.</source>
        <translation>No key plays it.</translation>
    </message>
    <message>
        <source>Played by: %1. When this window closes with OK or Remove assignment, these keys go back to sending their own key.</source>
        <translation>Played by: %1. When this window closes with OK or Remove assignment, these keys go back to sending their own key.</translation>
    </message>
    <message>
        <source>Cancel in this window brings the group back.</source>
        <translation>Cancel in this window brings the group back.</translation>
    </message>
    <message>
        <source>Delete macro group</source>
        <translation>Delete macro group</translation>
    </message>
    <message>
        <source>%1 now: not assigned (sends its own key)</source>
        <translation>%1 now: not assigned (sends its own key)</translation>
    </message>
    <message>
        <source>%1 now: macro &quot;%2&quot;</source>
        <translation>%1 now: macro &quot;%2&quot;</translation>
    </message>
    <message>
        <source>%1 now: %2</source>
        <translation>%1 now: %2</translation>
    </message>
    <message>
        <source>Choose a play mode.</source>
        <translation>Choose a play mode.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>More</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Hide to the notification area</source>
        <translation>Hide to the notification area</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Backlight</source>
        <translation>Backlight</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>Effect</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>Static</translation>
    </message>
    <message>
        <source>Breathing</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>Spectrum cycle</source>
        <translation>Spectrum cycle</translation>
    </message>
    <message>
        <source>Wave</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>Ripple</source>
        <translation>Ripple</translation>
    </message>
    <message>
        <source>Reactive</source>
        <translation>Reactive</translation>
    </message>
    <message>
        <source>Raindrops</source>
        <translation>Raindrops</translation>
    </message>
    <message>
        <source>Starlight</source>
        <translation>Starlight</translation>
    </message>
    <message>
        <source>Snake</source>
        <translation>Snake</translation>
    </message>
    <message>
        <source>Neon</source>
        <translation>Neon</translation>
    </message>
    <message>
        <source>Aurora</source>
        <translation>Aurora</translation>
    </message>
    <message>
        <source>Fireworks</source>
        <translation>Fireworks</translation>
    </message>
    <message>
        <source>Radar</source>
        <translation>Radar</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>Crossfire</source>
        <translation>Crossfire</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulse</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Heartbeat</translation>
    </message>
    <message>
        <source>Ripple trail</source>
        <translation>Ripple trail</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>Twinkle</source>
        <translation>Twinkle</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Profile 1</source>
        <translation>Profile 1</translation>
    </message>
    <message>
        <source>Firmware: –</source>
        <translation>Firmware: –</translation>
    </message>
    <message>
        <source>Click a key on the picture to choose what it does.</source>
        <translation>Click a key on the picture to choose what it does.</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>Restore factory settings</translation>
    </message>
    <message>
        <source>Side light</source>
        <translation>Side light</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Rainbow flow</source>
        <translation>Rainbow flow</translation>
    </message>
    <message>
        <source>Colour cycle</source>
        <translation>Colour cycle</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>White</source>
        <translation>White</translation>
    </message>
    <message>
        <source>The keyboard is not connected. Plug it in again: its key assignments and lighting come back by themselves.</source>
        <translation>The keyboard is not connected. Plug it in again: its key assignments and lighting come back by themselves.</translation>
    </message>
    <message>
        <source>The side light cannot be set through the wireless receiver: connect the keyboard by its cable.</source>
        <translation>The side light cannot be set through the wireless receiver: connect the keyboard by its cable.</translation>
    </message>
</context>
<context>
    <name></name>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Please insert USB device!</source>
        <translation>Please insert USB device!</translation>
    </message>
    <message>
        <source>Please insert USB device</source>
        <translation>Please insert USB device</translation>
    </message>
    <message>
        <source>The firmware is already the latest version and no upgrade is required.</source>
        <translation>The firmware is already the latest version and no upgrade is required.</translation>
    </message>
    <message>
        <source>All settings will be restored, are you sure you want to continue?</source>
        <translation>All settings will be restored, are you sure you want to continue?</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>Start record</translation>
    </message>
    <message>
        <source>Stop record</source>
        <translation>Stop record</translation>
    </message>
    <message>
        <source>key down</source>
        <translation>key down</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>replace</translation>
    </message>
    <message>
        <source>Check firmware</source>
        <translation>Check firmware</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Start with the desktop</source>
        <translation>Start with the desktop</translation>
    </message>
    <message>
        <source>Start with the desktop could not be changed:</source>
        <translation>Start with the desktop could not be changed:</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>More</source>
        <translation>More</translation>
    </message>
    <message>
        <source>No Event</source>
        <translation>No Event</translation>
    </message>
    <message>
        <source>Overrun Error</source>
        <translation>Overrun Error</translation>
    </message>
    <message>
        <source>POST Fail</source>
        <translation>POST Fail</translation>
    </message>
    <message>
        <source>ErrorUndefined</source>
        <translation>ErrorUndefined</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Return</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Escape</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>Backspace</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Europe 1</source>
        <translation>Europe 1</translation>
    </message>
    <message>
        <source>Caps Lock</source>
        <translation>Caps Lock</translation>
    </message>
    <message>
        <source>Print Screen</source>
        <translation>Print Screen</translation>
    </message>
    <message>
        <source>Scroll Lock</source>
        <translation>Scroll Lock</translation>
    </message>
    <message>
        <source>Break</source>
        <translation>Break</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Page Up</source>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Page Down</source>
        <translation>Page Down</translation>
    </message>
    <message>
        <source>Right Arrow</source>
        <translation>Right Arrow</translation>
    </message>
    <message>
        <source>Left Arrow</source>
        <translation>Left Arrow</translation>
    </message>
    <message>
        <source>Down Arrow</source>
        <translation>Down Arrow</translation>
    </message>
    <message>
        <source>Up Arrow</source>
        <translation>Up Arrow</translation>
    </message>
    <message>
        <source>Num Lock</source>
        <translation>Num Lock</translation>
    </message>
    <message>
        <source>Keypad /</source>
        <translation>Keypad /</translation>
    </message>
    <message>
        <source>Keypad *</source>
        <translation>Keypad *</translation>
    </message>
    <message>
        <source>Keypad -</source>
        <translation>Keypad -</translation>
    </message>
    <message>
        <source>Keypad +</source>
        <translation>Keypad +</translation>
    </message>
    <message>
        <source>Keypad Enter</source>
        <translation>Keypad Enter</translation>
    </message>
    <message>
        <source>Keypad 1</source>
        <translation>Keypad 1</translation>
    </message>
    <message>
        <source>Keypad 2</source>
        <translation>Keypad 2</translation>
    </message>
    <message>
        <source>Keypad 3</source>
        <translation>Keypad 3</translation>
    </message>
    <message>
        <source>Keypad 4</source>
        <translation>Keypad 4</translation>
    </message>
    <message>
        <source>Keypad 5</source>
        <translation>Keypad 5</translation>
    </message>
    <message>
        <source>Keypad 6</source>
        <translation>Keypad 6</translation>
    </message>
    <message>
        <source>Keypad 7</source>
        <translation>Keypad 7</translation>
    </message>
    <message>
        <source>Keypad 8</source>
        <translation>Keypad 8</translation>
    </message>
    <message>
        <source>Keypad 9</source>
        <translation>Keypad 9</translation>
    </message>
    <message>
        <source>Keypad 0</source>
        <translation>Keypad 0</translation>
    </message>
    <message>
        <source>Keypad .</source>
        <translation>Keypad .</translation>
    </message>
    <message>
        <source>Europe 2</source>
        <translation>Europe 2</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>Keypad =</source>
        <translation>Keypad =</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>Execute</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Again</source>
        <translation>Again</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Volume Up</source>
        <translation>Volume Up</translation>
    </message>
    <message>
        <source>Volume Dn</source>
        <translation>Volume Dn</translation>
    </message>
    <message>
        <source>Locking Caps Lock</source>
        <translation>Locking Caps Lock</translation>
    </message>
    <message>
        <source>Locking Num Lock</source>
        <translation>Locking Num Lock</translation>
    </message>
    <message>
        <source>Locking Scroll Lock</source>
        <translation>Locking Scroll Lock</translation>
    </message>
    <message>
        <source>Keypad , </source>
        <translation>Keypad , </translation>
    </message>
    <message>
        <source>Equal Sign</source>
        <translation>Equal Sign</translation>
    </message>
    <message>
        <source>Int'l 1</source>
        <translation>Int'l 1</translation>
    </message>
    <message>
        <source>Intl'2</source>
        <translation>Intl'2</translation>
    </message>
    <message>
        <source>Int'l 2</source>
        <translation>Int'l 2</translation>
    </message>
    <message>
        <source>Int'l 4</source>
        <translation>Int'l 4</translation>
    </message>
    <message>
        <source>Int'l 5</source>
        <translation>Int'l 5</translation>
    </message>
    <message>
        <source>Int'l 6</source>
        <translation>Int'l 6</translation>
    </message>
    <message>
        <source>Int'l 7</source>
        <translation>Int'l 7</translation>
    </message>
    <message>
        <source>Int'l 8</source>
        <translation>Int'l 8</translation>
    </message>
    <message>
        <source>Int'l 9</source>
        <translation>Int'l 9</translation>
    </message>
    <message>
        <source>Lang 1</source>
        <translation>Lang 1</translation>
    </message>
    <message>
        <source>Lang 2</source>
        <translation>Lang 2</translation>
    </message>
    <message>
        <source>Lang 3</source>
        <translation>Lang 3</translation>
    </message>
    <message>
        <source>Lang 4</source>
        <translation>Lang 4</translation>
    </message>
    <message>
        <source>Lang 5</source>
        <translation>Lang 5</translation>
    </message>
    <message>
        <source>Lang 6</source>
        <translation>Lang 6</translation>
    </message>
    <message>
        <source>Lang 7</source>
        <translation>Lang 7</translation>
    </message>
    <message>
        <source>Lang 8</source>
        <translation>Lang 8</translation>
    </message>
    <message>
        <source>Lang 9</source>
        <translation>Lang 9</translation>
    </message>
    <message>
        <source>Alternate Erase</source>
        <translation>Alternate Erase</translation>
    </message>
    <message>
        <source>SysReq Attention</source>
        <translation>SysReq Attention</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Prior</source>
        <translation>Prior</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>Separator</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Out</translation>
    </message>
    <message>
        <source>Oper</source>
        <translation>Oper</translation>
    </message>
    <message>
        <source>Clear Again</source>
        <translation>Clear Again</translation>
    </message>
    <message>
        <source>CrSel Props</source>
        <translation>CrSel Props</translation>
    </message>
    <message>
        <source>ExSel</source>
        <translation>ExSel</translation>
    </message>
    <message>
        <source>Left Control</source>
        <translation>Left Control</translation>
    </message>
    <message>
        <source>Left Shift</source>
        <translation>Left Shift</translation>
    </message>
    <message>
        <source>Left Alt</source>
        <translation>Left Alt</translation>
    </message>
    <message>
        <source>Left GUI</source>
        <translation>Left GUI</translation>
    </message>
    <message>
        <source>Right Control</source>
        <translation>Right Control</translation>
    </message>
    <message>
        <source>Right Shift</source>
        <translation>Right Shift</translation>
    </message>
    <message>
        <source>Right Alt</source>
        <translation>Right Alt</translation>
    </message>
    <message>
        <source>Right GUI</source>
        <translation>Right GUI</translation>
    </message>
    <message>
        <source>System Power</source>
        <translation>System Power</translation>
    </message>
    <message>
        <source>System Sleep</source>
        <translation>System Sleep</translation>
    </message>
    <message>
        <source>System Wake</source>
        <translation>System Wake</translation>
    </message>
    <message>
        <source>Scan Next Track</source>
        <translation>Scan Next Track</translation>
    </message>
    <message>
        <source>Scan Previous Track</source>
        <translation>Scan Previous Track</translation>
    </message>
    <message>
        <source>Play Pause</source>
        <translation>Play Pause</translation>
    </message>
    <message>
        <source>Bass Boost</source>
        <translation>Bass Boost</translation>
    </message>
    <message>
        <source>Loudness</source>
        <translation>Loudness</translation>
    </message>
    <message>
        <source>Volume Down</source>
        <translation>Volume Down</translation>
    </message>
    <message>
        <source>Bass Up</source>
        <translation>Bass Up</translation>
    </message>
    <message>
        <source>Bass Down</source>
        <translation>Bass Down</translation>
    </message>
    <message>
        <source>Treble Up</source>
        <translation>Treble Up</translation>
    </message>
    <message>
        <source>Treble Down</source>
        <translation>Treble Down</translation>
    </message>
    <message>
        <source>Media Select</source>
        <translation>Media Select</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>Calculator</source>
        <translation>Calculator</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>My Computer</translation>
    </message>
    <message>
        <source>WWW Search</source>
        <translation>WWW Search</translation>
    </message>
    <message>
        <source>WWW Home</source>
        <translation>WWW Home</translation>
    </message>
    <message>
        <source>WWW Back</source>
        <translation>WWW Back</translation>
    </message>
    <message>
        <source>WWW Forward</source>
        <translation>WWW Forward</translation>
    </message>
    <message>
        <source>WWW Stop</source>
        <translation>WWW Stop</translation>
    </message>
    <message>
        <source>WWW Refresh</source>
        <translation>WWW Refresh</translation>
    </message>
    <message>
        <source>WWW Favorites</source>
        <translation>WWW Favorites</translation>
    </message>
    <message>
        <source>Mouse Left</source>
        <translation>Mouse Left</translation>
    </message>
    <message>
        <source>Mouse Middle</source>
        <translation>Mouse Middle</translation>
    </message>
    <message>
        <source>Mouse Right</source>
        <translation>Mouse Right</translation>
    </message>
    <message>
        <source>Mouse Left Side</source>
        <translation>Mouse Left Side</translation>
    </message>
    <message>
        <source>Mouse Right Side</source>
        <translation>Mouse Right Side</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>I</source>
        <translation>I</translation>
    </message>
    <message>
        <source>J</source>
        <translation>J</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>O</source>
        <translation>O</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>Q</source>
        <translation>Q</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>W</source>
        <translation>W</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>=</source>
        <translation>=</translation>
    </message>
    <message>
        <source>[</source>
        <translation>[</translation>
    </message>
    <message>
        <source>]</source>
        <translation>]</translation>
    </message>
    <message>
        <source>\</source>
        <translation>\</translation>
    </message>
    <message>
        <source>;</source>
        <translation>;</translation>
    </message>
    <message>
        <source>'</source>
        <translation>'</translation>
    </message>
    <message>
        <source>`</source>
        <translation>`</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>F4</source>
        <translation>F4</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>F6</source>
        <translation>F6</translation>
    </message>
    <message>
        <source>F7</source>
        <translation>F7</translation>
    </message>
    <message>
        <source>F8</source>
        <translation>F8</translation>
    </message>
    <message>
        <source>F9</source>
        <translation>F9</translation>
    </message>
    <message>
        <source>F10</source>
        <translation>F10</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>F12</source>
        <translation>F12</translation>
    </message>
    <message>
        <source>F13</source>
        <translation>F13</translation>
    </message>
    <message>
        <source>F14</source>
        <translation>F14</translation>
    </message>
    <message>
        <source>F15</source>
        <translation>F15</translation>
    </message>
    <message>
        <source>F16</source>
        <translation>F16</translation>
    </message>
    <message>
        <source>F17</source>
        <translation>F17</translation>
    </message>
    <message>
        <source>F18</source>
        <translation>F18</translation>
    </message>
    <message>
        <source>F19</source>
        <translation>F19</translation>
    </message>
    <message>
        <source>F20</source>
        <translation>F20</translation>
    </message>
    <message>
        <source>F21</source>
        <translation>F21</translation>
    </message>
    <message>
        <source>F22</source>
        <translation>F22</translation>
    </message>
    <message>
        <source>F23</source>
        <translation>F23</translation>
    </message>
    <message>
        <source>F24</source>
        <translation>F24</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Next track</source>
        <translation>Next track</translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation>Previous track</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>Browser home</source>
        <translation>Browser home</translation>
    </message>
    <message>
        <source>Browser back</source>
        <translation>Browser back</translation>
    </message>
    <message>
        <source>Browser forward</source>
        <translation>Browser forward</translation>
    </message>
    <message>
        <source>Browser refresh</source>
        <translation>Browser refresh</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>File manager</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>Media player</source>
        <translation>Media player</translation>
    </message>
    <message>
        <source>Copy (Ctrl+C)</source>
        <translation>Copy (Ctrl+C)</translation>
    </message>
    <message>
        <source>Paste (Ctrl+V)</source>
        <translation>Paste (Ctrl+V)</translation>
    </message>
    <message>
        <source>Cut (Ctrl+X)</source>
        <translation>Cut (Ctrl+X)</translation>
    </message>
    <message>
        <source>Undo (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Redo (Ctrl+Y)</source>
        <translation>Redo (Ctrl+Y)</translation>
    </message>
    <message>
        <source>Select all (Ctrl+A)</source>
        <translation>Select all (Ctrl+A)</translation>
    </message>
    <message>
        <source>Save (Ctrl+S)</source>
        <translation>Save (Ctrl+S)</translation>
    </message>
    <message>
        <source>Find (Ctrl+F)</source>
        <translation>Find (Ctrl+F)</translation>
    </message>
    <message>
        <source>Switch window (Alt+Tab)</source>
        <translation>Switch window (Alt+Tab)</translation>
    </message>
    <message>
        <source>Close window (Alt+F4)</source>
        <translation>Close window (Alt+F4)</translation>
    </message>
    <message>
        <source>Show desktop (Super+D)</source>
        <translation>Show desktop (Super+D)</translation>
    </message>
    <message>
        <source>Lock screen (Super+L)</source>
        <translation>Lock screen (Super+L)</translation>
    </message>
    <message>
        <source>A newer firmware exists for this keyboard; this program does not install firmware.</source>
        <translation>A newer firmware exists for this keyboard; this program does not install firmware.</translation>
    </message>
    <message>
        <source>The keyboard was told to restore its factory settings, but these settings files could not be written:</source>
        <translation>The keyboard was told to restore its factory settings, but these settings files could not be written:</translation>
    </message>
    <message>
        <source>The factory settings are restored.</source>
        <translation>The factory settings are restored.</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>Restore factory settings</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>Settings not saved</translation>
    </message>
    <message>
        <source>%1 could not be saved: %2.</source>
        <translation>%1 could not be saved: %2.</translation>
    </message>
    <message>
        <source>The change is in effect until the program ends, but it is not stored. Check that the settings folder can be written (free space, permissions), then make the change again.</source>
        <translation>The change is in effect until the program ends, but it is not stored. Check that the settings folder can be written (free space, permissions), then make the change again.</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>All settings will be restored (the lighting, every key assignment, and the macro library, which is emptied), are you sure you want to continue?</source>
        <translation>All settings will be restored (the lighting, every key assignment, and the macro library, which is emptied), are you sure you want to continue?</translation>
    </message>
    <message>
        <source>The keyboard was told to restore its factory settings, but these settings files could not be written:</source>
        <translation>The keyboard was told to restore its factory settings, but these settings files could not be written:</translation>
    </message>
    <message>
        <source>Keyboard's own setting</source>
        <translation>Keyboard's own setting</translation>
    </message>
    <message>
        <source>Keyboard connected</source>
        <translation>Keyboard connected</translation>
    </message>
    <message>
        <source>Keyboard not connected</source>
        <translation>Keyboard not connected</translation>
    </message>
</context>
<context>
    <name>Simulator</name>
    <message>
        <source>Keys</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Press</source>
        <translation>Press</translation>
    </message>
    <message>
        <source>The system received: nothing yet</source>
        <translation>The system received: nothing yet</translation>
    </message>
    <message>
        <source>The system received:</source>
        <translation>The system received:</translation>
    </message>
    <message>
        <source>virtual device</source>
        <translation>virtual device</translation>
    </message>
    <message>
        <source>keyboard</source>
        <translation>keyboard</translation>
    </message>
    <message>
        <source>Keyboard simulator</source>
        <translation>Keyboard simulator</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Keyboard (cable)</source>
        <translation>Keyboard (cable)</translation>
    </message>
    <message>
        <source>Wireless receiver</source>
        <translation>Wireless receiver</translation>
    </message>
    <message>
        <source>The keyboard's lights</source>
        <translation>The keyboard's lights</translation>
    </message>
    <message>
        <source>Last report: none yet</source>
        <translation>Last report: none yet</translation>
    </message>
    <message>
        <source>nothing yet</source>
        <translation>nothing yet</translation>
    </message>
    <message>
        <source>unknown effect code %1</source>
        <translation>unknown effect code %1</translation>
    </message>
    <message>
        <source>unknown mode %1</source>
        <translation>unknown mode %1</translation>
    </message>
    <message>
        <source>Effect: %1</source>
        <translation>Effect: %1</translation>
    </message>
    <message>
        <source>Brightness: %1   Speed: %2</source>
        <translation>Brightness: %1   Speed: %2</translation>
    </message>
    <message>
        <source>Direction or start: %1</source>
        <translation>Direction or start: %1</translation>
    </message>
    <message>
        <source>Side light: %1</source>
        <translation>Side light: %1</translation>
    </message>
    <message>
        <source>Side brightness: %1</source>
        <translation>Side brightness: %1</translation>
    </message>
    <message>
        <source>Factory restores: %1</source>
        <translation>Factory restores: %1</translation>
    </message>
    <message>
        <source>Last report (%1): %2
%3</source>
        <translation>Last report (%1): %2
%3</translation>
    </message>
    <message>
        <source>plugged in</source>
        <translation>plugged in</translation>
    </message>
    <message>
        <source>unplugged</source>
        <translation>unplugged</translation>
    </message>
    <message>
        <source>Unplug</source>
        <translation>Unplug</translation>
    </message>
    <message>
        <source>Plug in</source>
        <translation>Plug in</translation>
    </message>
</context>
</TS>
