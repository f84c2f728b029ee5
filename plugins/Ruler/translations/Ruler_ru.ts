<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Ruler</name>
    <message>
        <source>RulerPlugin</source>
        <translation>Линейка</translation>
    </message>
    <message>
        <source>Ruler</source>
        <translation>Линейка</translation>
    </message>
    <message>
        <source>All distance: </source>
        <translation>Всё расстояние: </translation>
    </message>
    <message>
        <source>Last segment: </source>
        <translation>Последний отрезок: </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>%1 km</source>
        <translation>%1 км</translation>
    </message>
    <message>
        <source>%2 m.</source>
        <translation>%2 м.</translation>
    </message>
</context>
<context>
    <name>RulerMessageBox</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
</TS>
