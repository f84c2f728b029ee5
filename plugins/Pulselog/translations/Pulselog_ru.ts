<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Pulselog</name>
    <message>
        <source>Driver</source>
        <translation>Водитель</translation>
    </message>
    <message>
        <source>Vehicle</source>
        <translation>Транспорт</translation>
    </message>
    <message>
        <source>Use current time</source>
        <translation>Текущее время</translation>
    </message>
    <message>
        <source>Current time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Пульс</translation>
    </message>
    <message>
        <source>Top arterial pressure</source>
        <translation>Верхнее давление</translation>
    </message>
    <message>
        <source>Lower arterial pressure</source>
        <translation>Нижнее давление</translation>
    </message>
    <message>
        <source>Alcohol intoxication</source>
        <translation>Алкогольное опьянение</translation>
    </message>
    <message>
        <source>Drug intoxication</source>
        <translation>Наркотическое опьянение</translation>
    </message>
    <message>
        <source>Exit permit</source>
        <translation>Допуск к рейсу</translation>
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
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Use filter</source>
        <translation>Фильтр включён</translation>
    </message>
    <message>
        <source>Driver...</source>
        <translation>Водитель...</translation>
    </message>
    <message>
        <source>Vehicle...</source>
        <translation>Транспорт...</translation>
    </message>
    <message>
        <source>Exit not permit</source>
        <translation>Не допущен</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>time;driver;vehicle #;temp;pulse;AP;AI;DI;EP;FIO</source>
        <translation>время;водитель;ТС №;темп.;пульс;АД;АО;НО;ДР;ФИО</translation>
    </message>
    <message>
        <source>Driver cannot be empty!</source>
        <translation>Водитель не указан!</translation>
    </message>
    <message>
        <source>Driver too short!</source>
        <translation>Слишком короткое имя водителя!</translation>
    </message>
    <message>
        <source>DateTime format not valid!</source>
        <translation>Неверные дата и время!</translation>
    </message>
    <message>
        <source>Pulse cannot be 0</source>
        <translation>Пульс не может быть 0</translation>
    </message>
    <message>
        <source>Upper arterial pressure cannot be 0</source>
        <translation>Верхнее давление не может быть 0</translation>
    </message>
    <message>
        <source>Lower arterial pressure cannot be 0</source>
        <translation>Нижнее давление не может быть 0</translation>
    </message>
    <message>
        <source>Vehicle not selected!</source>
        <translation>Не выбран транспорт!</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
</context>
</TS>
