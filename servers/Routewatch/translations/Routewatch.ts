<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Graph objects</source>
        <translation>Графические объекты</translation>
    </message>
    <message>
        <source>Check rules</source>
        <translation>Правила контроля</translation>
    </message>
    <message>
        <source>Plan Perehvat</source>
        <translation>План перехват</translation>
    </message>
    <message>
        <source>Alarm zones</source>
        <translation>Тревожные зоны</translation>
    </message>
</context>
<context>
    <name>Routewatch</name>
    <message>
        <source>Mon</source>
        <translation>Пн</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Вт</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Ср</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Чт</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Пт</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Сб</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>Вс</translation>
    </message>
    <message>
        <source> %1 days</source>
        <translation> %1 сут.</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Нет связи</translation>
    </message>
    <message>
        <source>Route - sector</source>
        <translation>Маршрут - участок</translation>
    </message>
    <message>
        <source>Time in - time out</source>
        <translation>Время входа - время выхода</translation>
    </message>
    <message>
        <source>Time event</source>
        <translation>Время события</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Route (sectors)</source>
        <translation>Маршрут (участки)</translation>
    </message>
    <message>
        <source>Num cycles</source>
        <translation>Число циклов</translation>
    </message>
    <message>
        <source>Route</source>
        <translation>Маршрут</translation>
    </message>
    <message>
        <source>Sectors</source>
        <translation>Участки</translation>
    </message>
    <message>
        <source>On route</source>
        <translation>На маршруте</translation>
    </message>
    <message>
        <source>Time on route</source>
        <translation>Время на маршруте</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>да</translation>
    </message>
    <message>
        <source>no</source>
        <translation>нет</translation>
    </message>
</context>
</TS>
