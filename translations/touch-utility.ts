<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>Form1</name>
    <message>
        <source>Browse for the binary (*.fw) file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse for the parameters (*.par) file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse for the full binary (*.bin) file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary (*.fw) file path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameters file (*.par) path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full binary file (*.bin) path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read register</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write register</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register bank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware update messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol trace log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare with file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Controllers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Several controllers are attached. Which one shall this window use?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performance Config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor Config / Y location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor Config / X location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch / FW version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Detect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Touch Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mouse Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FW version :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckSum :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vid : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pid : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reg read / write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reg : 0x</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data : 0x</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read All Bank</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protocol trace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save log...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right Click Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No touch panel is attached as an input device, so there is nothing to map yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only one screen is connected: the second display buttons take effect once a second screen is attached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Burn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zantor &amp; Velmora Touch Utility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terminate second display !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record session...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>choose another file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>choose a folder you may write to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log could not be saved to %1 (%2): %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The session was recorded to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Switch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Default : 20)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assist Double Click (Pixel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Default : 30)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right Click delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Default : 2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initial Error Counter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second Display
(Up)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second Display
(Right)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second Display
(Down)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Second Display
(Left)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> Give the station a parameter file (.par) or its text form; no unit was touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The golden image %1 fails its checks (%2): give the station an image that passes them; no unit was touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The simulated line %1 cannot be used (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>udev&apos;s events cannot be watched (%1): run the station on a machine with udev.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>touch::BackupsDialog</name>
    <message>
        <source>Backups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backups of this controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no backup of the controller %1 in %2 yet: one is made before every write to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backups of the controller %1 in %2, newest first. Restore writes the chosen one back and checks that the controller holds it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>touch::HelpDialog</name>
    <message>
        <source>Touch Utility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys, in every view, while no text field has the focus (a key acts when it is released):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirror the X axis on or off (written to the settings file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mirror the Y axis on or off (written to the settings file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>send 2 or 4 to the controller&apos;s register 0 while it is connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write the controller family to the settings file and quit at once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>quit at once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>switch on demo mode (written to the settings file) and quit at once</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic backups of the controller&apos;s parameters:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Licence: MIT. Qt, hidapi, libblkid, libudev and libsystemd are linked dynamically under their own licences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The manual:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(or &lt;tt&gt;man touch-utility&lt;/tt&gt; in a terminal)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help and About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the manual page %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The manual page %1 could not be shown here. In a terminal: man %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>touch::StationView</name>
    <message>
        <source>Station</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plug the units in. Esc leaves the station.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log %1 cannot be written (%2): start the station with a log in a folder you may write; no unit was touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taken up again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its line could not be added to the log: free the disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Already logged PASS: plug it out and in again to do it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Units: %1    PASS: %2    FAIL: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the units being handled at their next step? Each is logged as FAIL.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping: each unit stops at its next step.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave the station? The units being handled are finished first; no new unit is taken.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping: the units being handled are finished first.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>touch::TForm1</name>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo the last write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the parameters the controller held before the last write (backup %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help and About…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Touch Test…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Station…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrate touch…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backups…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record session…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose another controller…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More functions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help, Touch Test, Station, Backups, recording and the controller (Shift+F10)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map touch to a screen…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take the mapping back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bring every unit to a golden firmware image too? A unit that runs another version is updated before its parameters are written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose an image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameters only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings (*.json);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log files (*.log *.txt);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save parameter file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load parameter file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save firmware image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open firmware image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open program file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>touch::TouchTestWindow</name>
    <message>
        <source>Touch Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Touch Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - Esc leaves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contacts: %1 (largest %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - touch the target %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - follow the line from corner to corner with one finger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - only mouse input so far: no touch from the panel has reached this window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> - mouse input is shown in grey and is not touch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The report %1 could not be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mouse, not touch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
