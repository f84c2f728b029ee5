<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Gatelog</name>
    <message>
        <source>Add record</source>
        <translation>Добавить запись</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>time;garage #;in/out;fuel;mileage;NB;SWE;SLF;responsible</source>
        <translation>время;гараж. №;въезд/выезд;топливо;пробег;НБ;СВЭ;СЛФ;ФИО</translation>
    </message>
    <message>
        <source>Use current time</source>
        <translation>Текущее время</translation>
    </message>
    <message>
        <source>NB normal</source>
        <translation>НБ в норме</translation>
    </message>
    <message>
        <source>SWE normal</source>
        <translation>СВЭ в норме</translation>
    </message>
    <message>
        <source>SLF normal</source>
        <translation>СЛФ в норме</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Въезд</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Выезд</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Mileage</source>
        <translation>Пробег</translation>
    </message>
    <message>
        <source>Fuel</source>
        <translation>Топливо</translation>
    </message>
    <message>
        <source>Direction of motion</source>
        <translation>Направление движения</translation>
    </message>
    <message>
        <source>Responsible</source>
        <translation>Ответственный</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Вручную</translation>
    </message>
    <message>
        <source>In garage</source>
        <translation>В гараже</translation>
    </message>
    <message>
        <source>In trip</source>
        <translation>В рейсе</translation>
    </message>
    <message>
        <source>Do not work NB</source>
        <translation>Не работает НБ</translation>
    </message>
    <message>
        <source>Do not work SLF</source>
        <translation>Не работает СЛФ</translation>
    </message>
    <message>
        <source>Do not work SWE</source>
        <translation>Не работает СВЭ</translation>
    </message>
    <message>
        <source>Only out</source>
        <translation>Только выезд</translation>
    </message>
    <message>
        <source>Only in</source>
        <translation>Только въезд</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Date: %1
Fuel: %2
Mileage: %3
Is NB: %4
Is SWE: %5
Is SLF: %6</source>
        <translation>Дата: %1
Топливо: %2
Пробег: %3
НБ: %4
СВЭ: %5
СЛФ: %6</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Внимание</translation>
    </message>
    <message>
        <source>Not selected object</source>
        <translation>Не выбран объект</translation>
    </message>
    <message>
        <source>The list of responsible persons was not saved: %1. It is kept until the program closes.</source>
        <translation>Список ответственных не сохранён: %1. Он останется только до закрытия программы.</translation>
    </message>
    <message>
        <source>Not selected mechanic</source>
        <translation>Не выбран механик</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Flow statement
Create %1</source>
        <translation>Ведомость движения
Создана %1</translation>
    </message>
    <message>
        <source>#</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>In/Out</source>
        <translation>Въезд/выезд</translation>
    </message>
    <message>
        <source>Fuel</source>
        <translation>Топливо</translation>
    </message>
    <message>
        <source>Mileage</source>
        <translation>Пробег</translation>
    </message>
    <message>
        <source>NB</source>
        <translation>НБ</translation>
    </message>
    <message>
        <source>SWE</source>
        <translation>СВЭ</translation>
    </message>
    <message>
        <source>SLF</source>
        <translation>СЛФ</translation>
    </message>
    <message>
        <source>Responsible</source>
        <translation>ФИО</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Въезд</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Выезд</translation>
    </message>
</context>
</TS>
