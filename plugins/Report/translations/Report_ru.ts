<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QVeltReport</name>
    <message>
        <location filename="../qveltreport.cpp" line="+74"/>
        <source>Statistical report</source>
        <translation>Статистический отчет</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+2"/>
        <source>Mileage report</source>
        <translation>Отчет о пробеге</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>In connect report</source>
        <translation>Отчет о нахождении на связи</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Actions Report</source>
        <translation>Отчет о действиях</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zone report</source>
        <translation>Отчет по зонам</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Patrol percent report</source>
        <translation>Отчет о проценте патрулирования</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>System message report</source>
        <translation>Отчет о системных сообщениях</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fuel Report</source>
        <translation>Отчет по топливу</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Mixer Report</source>
        <translation>Отчет по миксерам</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Mixer alarms Report</source>
        <translation>Отчет о тревогах миксеров</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Parking Report</source>
        <translation>Отчет о стоянках</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Dayly Report</source>
        <translation>Суточный отчет</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Crane Report</source>
        <translation>Отчет по кранам</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>HistRoute</source>
        <translation>История маршрутов</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ship&apos;s Fuell Report</source>
        <translation>Отчет о топливе судна</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Ship&apos;s Specification</source>
        <translation>Характеристики судна</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Ship&apos;s Motion Time</source>
        <translation>Время движения судна</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Run Report</source>
        <translation>Отчет о пробеге за рейс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Accident Report</source>
        <translation>Отчет об аварии</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Ship&apos;s Working Time Report</source>
        <translation>Отчет о времени работы судна</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Consolidated report</source>
        <translation>Сводный отчет</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plan to intercept</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Graphic report</source>
        <translation>Графический отчет</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Report about objects without regard</source>
        <translation>Отчет об объектах без данных</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Analytic report</source>
        <translation>Аналитический отчет</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Alarms report</source>
        <translation>Отчет о тревогах</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Graphic report on the sensors</source>
        <translation>Графический отчет по датчикам</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kards of objects</source>
        <translation>Карточки объектов</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Statistic by routes</source>
        <translation>Статистика по маршрутам</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Report for 1C</source>
        <translation>Отчет для 1С</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Verbose statistic report by routes</source>
        <translation>Подробная статистика по маршрутам</translation>
    </message>
    <message>
        <location line="+209"/>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="+56"/>
        <source>The column list of this report has not arrived yet; select the report again.</source>
        <translation>Список колонок этого отчета еще не получен; выберите отчет снова.</translation>
    </message>
    <message>
        <location line="+47"/>
        <location line="+220"/>
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <location line="-205"/>
        <location line="+204"/>
        <source>One object</source>
        <translation>Один объект</translation>
    </message>
    <message>
        <location line="-168"/>
        <location filename="../testing/standinbody13.cpp" line="+59"/>
        <location line="+79"/>
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <location line="+228"/>
        <source>All users</source>
        <translation>Все пользователи</translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="+42"/>
        <location line="+12"/>
        <location line="+9"/>
        <location line="+106"/>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <location line="-117"/>
        <source>No entry to the zone</source>
        <translation>Нет въезда в зону</translation>
    </message>
    <message>
        <location line="+105"/>
        <source> -  </source>
        <translation> -  </translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="+174"/>
        <source>Waiting</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Canceled user</source>
        <translation>Отменено пользователем</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Refused: %1</source>
        <translation>Отклонено: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+6"/>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
</context>
<context>
    <name>QVeltReportOptions</name>
    <message>
        <location filename="../qveltreportoptions.cpp" line="+15"/>
        <location line="+36"/>
        <source>Reports</source>
        <translation>Отчеты</translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Map index</source>
        <translation>Номер карты</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Time of begin work</source>
        <translation>Время начала работы</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>QVeltReportPage</name>
    <message>
        <location filename="../qveltreportpage.cpp" line="+49"/>
        <source>Cancel the report</source>
        <translation>Отменить выполнение отчета</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Show the chart</source>
        <translation>Показывать график</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Select columns</source>
        <translation>Выбрать колонки</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Export to odt</source>
        <translation>Экспорт в odt</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Export to xls</source>
        <translation>Экспорт в xls</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Into the current document</source>
        <translation>В текущий документ</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Stop the export</source>
        <translation>Остановить экспорт</translation>
    </message>
</context>
<context>
    <name>ReportRequests</name>
    <message>
        <location filename="../answers/reportrequests.cpp" line="+40"/>
        <location line="+111"/>
        <location line="+145"/>
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <location line="-253"/>
        <location line="+11"/>
        <location line="+101"/>
        <location line="+69"/>
        <location line="+75"/>
        <source>Incorrect period.</source>
        <translation>Неверный период.</translation>
    </message>
    <message>
        <location line="-236"/>
        <location line="+207"/>
        <source>No flags selected.</source>
        <translation>Не выбраны флаги.</translation>
    </message>
    <message>
        <location line="-132"/>
        <location line="+50"/>
        <source>Incorrect value of minimum parking time.</source>
        <translation>Неверное значение минимального времени стоянки.</translation>
    </message>
    <message>
        <location line="-48"/>
        <location line="+50"/>
        <source>Incorrect value of motion detalization.</source>
        <translation>Неверное значение детализации движения.</translation>
    </message>
    <message>
        <location line="-37"/>
        <source>Incorrect route selection.</source>
        <translation>Неверный выбор маршрутов.</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>No accident.</source>
        <translation>Место аварии не задано.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Incorrect radius.</source>
        <translation>Неверный радиус.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Incorrect value.</source>
        <translation>Неверное значение.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Incorrect sensor selection.</source>
        <translation>Неверный выбор датчиков.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Incorrect columns selection.</source>
        <translation>Неверный выбор колонок.</translation>
    </message>
</context>
</TS>
