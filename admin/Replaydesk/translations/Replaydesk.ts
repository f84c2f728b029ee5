<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Get archive</source><translation>Получить архив</translation></message>
</context>
<context>
    <name>Replaydesk</name>
    <message><source>Pause/Go</source><translation>Пауза/Продолжить</translation></message>
    <message><source>Stop</source><translation>Стоп</translation></message>
    <message><source>Search</source><translation>Поиск</translation></message>
    <message><source>From</source><translation>С</translation></message>
    <message><source>To</source><translation>По</translation></message>
    <message><source>Send</source><translation>Отправить</translation></message>
    <message><source>Cancel</source><translation>Отмена</translation></message>
</context>
</TS>
