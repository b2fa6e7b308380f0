<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Kandro</name>
    <message>
        <source>Open Settings</source>
        <translation>Open Settings</translation>
    </message>
</context>
</TS>
