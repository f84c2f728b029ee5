<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Plot</name>
    <message>
        <location filename="../plot.cpp" line="190" />
        <source>charge </source>
        <translation>заправка </translation>
    </message>
    <message>
        <location filename="../plot.cpp" line="190" />
        <source>discharge </source>
        <translation>слив </translation>
    </message>
    <message>
        <location filename="../plot.cpp" line="191" />
        <source>l</source>
        <translation>л</translation>
    </message>
</context>
</TS>