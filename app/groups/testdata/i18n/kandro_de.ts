<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Kandro</name>
    <message>
        <source>This group is full.</source>
        <translation>Diese Gruppe ist voll.</translation>
    </message>
</context>
</TS>
