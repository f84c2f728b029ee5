<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>new_player</name>
    <message>
        <source>Name</source>
        <translation>Параметр</translation>
    </message>
</context>
</TS>
