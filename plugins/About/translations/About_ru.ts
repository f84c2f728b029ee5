<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>About</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>About version</source>
        <translation>Версии</translation>
    </message>
    <message>
        <source>Distrib version</source>
        <translation>Версия дистрибутива</translation>
    </message>
    <message>
        <source>Kernel version</source>
        <translation>Версия ядра</translation>
    </message>
    <message>
        <source>Tessil version</source>
        <translation>Версия Tessil</translation>
    </message>
    <message>
        <source>Plugins versions</source>
        <translation>Версии модулей</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>неизвестна</translation>
    </message>
    <message>
        <source>Show version of program and all plugins</source>
        <translation>Версии программы и всех модулей</translation>
    </message>
</context>
<context>
    <name>AboutPluginDialog</name>
    <message>
        <source>Versions</source>
        <translation>Версии</translation>
    </message>
</context>
<context>
    <name>aboutWidget</name>
    <message>
        <source>About the program</source>
        <translation>О программе</translation>
    </message>
</context>
</TS>
