<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Coordpeek</name>
    <message>
        <source>CoordpeekPlugin</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>Coordpeek</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>Coordinates</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>latitude: </source>
        <translation>широта: </translation>
    </message>
    <message>
        <source>longitude: </source>
        <translation>долгота: </translation>
    </message>
</context>
</TS>
