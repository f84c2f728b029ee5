<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Query counter</source><translation>Опросить счётчик</translation></message>
    <message><source>Query all counters</source><translation>Опросить все счётчики</translation></message>
    <message><source>Reset KS</source><translation>Сбросить КС</translation></message>
    <message><source>Send counter number to KS</source><translation>Передать номер счётчика в КС</translation></message>
    <message><source>Send counters numbers to all KS</source><translation>Передать номера счётчиков во все КС</translation></message>
    <message><source>Send main UIN</source><translation>Передать главный UIN</translation></message>
    <message><source>Send AT-command</source><translation>Передать AT-команду</translation></message>
    <message><source>Send KI nuber to KS</source><translation>Передать номер КИ в КС</translation></message>
    <message><source>%1 reports no devices.</source><translation>%1 не сообщает ни одного устройства.</translation></message>
</context>
<context>
    <name>ResetDialog</name>
    <message><source>Select UIN</source><translation>Выбор UIN</translation></message>
    <message><source>UIN</source><translation>UIN</translation></message>
</context>
<context>
    <name>Dialog</name>
    <message><source>AT-command</source><translation>AT-команда</translation></message>
</context>
</TS>
