<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QVeltReport</name>
    <message>
        <location filename="../qveltreport.cpp" line="60"/>
        <source>Statistical report</source>
        <translation>Статистический отчет</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="60"/>
        <location filename="../qveltreport.cpp" line="62"/>
        <source>Mileage report</source>
        <translation>Отчет о пробеге</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="60"/>
        <source>In connect report</source>
        <translation>Отчет о нахождении на связи</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="60"/>
        <source>Actions Report</source>
        <translation>Отчет о действиях</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="61"/>
        <source>Zone report</source>
        <translation>Отчет по зонам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="61"/>
        <source>Patrol percent report</source>
        <translation>Отчет о проценте патрулирования</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="61"/>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="61"/>
        <source>System message report</source>
        <translation>Отчет о системных сообщениях</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="62"/>
        <source>Fuel Report</source>
        <translation>Отчет по топливу</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="62"/>
        <source>Mixer Report</source>
        <translation>Отчет по миксерам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="62"/>
        <source>Mixer alarms Report</source>
        <translation>Отчет о тревогах миксеров</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="63"/>
        <source>Parking Report</source>
        <translation>Отчет о стоянках</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="63"/>
        <source>Dayly Report</source>
        <translation>Суточный отчет</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="63"/>
        <source>Crane Report</source>
        <translation>Отчет по кранам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="63"/>
        <source>HistRoute</source>
        <translation>История маршрутов</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="64"/>
        <source>Ship&apos;s Fuell Report</source>
        <translation>Отчет о топливе судна</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="64"/>
        <source>Ship&apos;s Specification</source>
        <translation>Характеристики судна</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="64"/>
        <source>Ship&apos;s Motion Time</source>
        <translation>Время движения судна</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="64"/>
        <source>Run Report</source>
        <translation>Отчет о пробеге за рейс</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="65"/>
        <source>Accident Report</source>
        <translation>Отчет об аварии</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="65"/>
        <source>Ship&apos;s Working Time Report</source>
        <translation>Отчет о времени работы судна</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="65"/>
        <source>Consolidated report</source>
        <translation>Сводный отчет</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="66"/>
        <source>Plan to intercept</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="66"/>
        <source>Graphic report</source>
        <translation>Графический отчет</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="66"/>
        <source>Report about objects without regard</source>
        <translation>Отчет об объектах без данных</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="67"/>
        <source>Analytic report</source>
        <translation>Аналитический отчет</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="67"/>
        <source>Alarms report</source>
        <translation>Отчет о тревогах</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="67"/>
        <source>Graphic report on the sensors</source>
        <translation>Графический отчет по датчикам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="68"/>
        <source>Kards of objects</source>
        <translation>Карточки объектов</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="68"/>
        <source>Statistic by routes</source>
        <translation>Статистика по маршрутам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="68"/>
        <source>Report for 1C</source>
        <translation>Отчет для 1С</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="69"/>
        <source>Verbose statistic report by routes</source>
        <translation>Подробная статистика по маршрутам</translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="252"/>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="55"/>
        <source>The column list of this report has not arrived yet; select the report again.</source>
        <translation>Список колонок этого отчета еще не получен; выберите отчет снова.</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="102"/>
        <location filename="../qveltreport_dispatch.cpp" line="320"/>
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="117"/>
        <location filename="../qveltreport_dispatch.cpp" line="319"/>
        <source>One object</source>
        <translation>Один объект</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="152"/>
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="156"/>
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="165"/>
        <location filename="../qveltreport_dispatch.cpp" line="166"/>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="167"/>
        <source>Speed, km/h</source>
        <translation>Скорость, км/ч</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="383"/>
        <source>All users</source>
        <translation>Все пользователи</translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="42"/>
        <location filename="../qveltreport_format.cpp" line="54"/>
        <location filename="../qveltreport_format.cpp" line="63"/>
        <location filename="../qveltreport_format.cpp" line="169"/>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="52"/>
        <source>No entry to the zone</source>
        <translation>Нет въезда в зону</translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="157"/>
        <source> -  </source>
        <translation> -  </translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="174"/>
        <source>Waiting</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="201"/>
        <source>Canceled user</source>
        <translation>Отменено пользователем</translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="201"/>
        <source>Refused: %1</source>
        <translation>Отклонено: %1</translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="206"/>
        <location filename="../qveltreport_present.cpp" line="212"/>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
</context>
<context>
    <name>QVeltReportOptions</name>
    <message>
        <location filename="../qveltreportoptions.cpp" line="15"/>
        <location filename="../qveltreportoptions.cpp" line="51"/>
        <source>Reports</source>
        <translation>Отчеты</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="24"/>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="25"/>
        <source>Map index</source>
        <translation>Номер карты</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="26"/>
        <source>Time of begin work</source>
        <translation>Время начала работы</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="40"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="41"/>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="42"/>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
</TS>
