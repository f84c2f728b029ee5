<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message><source>Check Sequences in DB</source><translation>Проверить последовательности в БД</translation></message>
</context>
<context>
    <name>CheckSeq</name>
    <message><source>%1: Sequences in the database</source><translation>%1: последовательности в базе данных</translation></message>
</context>
</TS>
