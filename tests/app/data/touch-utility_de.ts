<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Form1</name>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Main Display</source>
        <translation>Hauptanzeige</translation>
    </message>
    <message>
        <source>Read register</source>
        <translation>Register lesen</translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation>%1 verringern</translation>
    </message>
</context>
</TS>
