<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ru_RU">
<context>
    <name>ExportTableCopier</name>
    <message>
        <source>Export cancelled.</source>
        <translation>Экспорт отменён.</translation>
    </message>
    <message>
        <source>The result changed while it was copied for the export; export it again.</source>
        <translation>Результат изменился, пока он копировался для экспорта; экспортируйте его ещё раз.</translation>
    </message>
</context>
<context>
    <name>ExportDialog</name>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Export the report for the current object</source>
        <translation>Экспортировать отчёт для текущего объекта</translation>
    </message>
    <message>
        <source>Export the report for all objects</source>
        <translation>Экспортировать отчёт для всех объектов</translation>
    </message>
</context>
<context>
    <name>OfficeExportRunner</name>
    <message>
        <source>The office suite (%1) could not be started.</source>
        <translation>Не удалось запустить офисный пакет (%1).</translation>
    </message>
    <message>
        <source>An export is still running.</source>
        <translation>Экспорт ещё выполняется.</translation>
    </message>
    <message>
        <source>The folder for export files cannot be used: %1</source>
        <translation>Папку для файлов экспорта нельзя использовать: %1</translation>
    </message>
    <message>
        <source>The script interpreter %1 could not be started.</source>
        <translation>Не удалось запустить интерпретатор сценариев %1.</translation>
    </message>
    <message>
        <source>Export cancelled.</source>
        <translation>Экспорт отменён.</translation>
    </message>
    <message>
        <source>The export script failed (exit code %1): %2</source>
        <translation>Сценарий экспорта завершился с ошибкой (код %1): %2</translation>
    </message>
</context>
<context>
    <name>QVeltReport</name>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>The report settings were not saved: %1. They are kept until the program closes.</source>
        <translation>Настройки отчета не сохранены: %1. Они действуют до закрытия программы.</translation>
    </message>
    <message>
        <source>Statistical report</source>
        <translation>Статистический отчет</translation>
    </message>
    <message>
        <source>Mileage report</source>
        <translation>Отчет о пробеге</translation>
    </message>
    <message>
        <source>In connect report</source>
        <translation>Отчет о нахождении на связи</translation>
    </message>
    <message>
        <source>Actions Report</source>
        <translation>Отчет о действиях</translation>
    </message>
    <message>
        <source>Zone report</source>
        <translation>Отчет по зонам</translation>
    </message>
    <message>
        <source>Patrol percent report</source>
        <translation>Отчет о проценте патрулирования</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>System message report</source>
        <translation>Отчет о системных сообщениях</translation>
    </message>
    <message>
        <source>Fuel Report</source>
        <translation>Отчет по топливу</translation>
    </message>
    <message>
        <source>Mixer Report</source>
        <translation>Отчет по миксерам</translation>
    </message>
    <message>
        <source>Mixer alarms Report</source>
        <translation>Отчет о тревогах миксеров</translation>
    </message>
    <message>
        <source>Parking Report</source>
        <translation>Отчет о стоянках</translation>
    </message>
    <message>
        <source>Dayly Report</source>
        <translation>Суточный отчет</translation>
    </message>
    <message>
        <source>Crane Report</source>
        <translation>Отчет по кранам</translation>
    </message>
    <message>
        <source>Route history</source>
        <translation>История маршрутов</translation>
    </message>
    <message>
        <source>Ship's Fuell Report</source>
        <translation>Отчет о топливе судна</translation>
    </message>
    <message>
        <source>Ship's Specification</source>
        <translation>Характеристики судна</translation>
    </message>
    <message>
        <source>Ship's Motion Time</source>
        <translation>Время движения судна</translation>
    </message>
    <message>
        <source>Run Report</source>
        <translation>Отчет о пробеге за рейс</translation>
    </message>
    <message>
        <source>Accident Report</source>
        <translation>Отчет об аварии</translation>
    </message>
    <message>
        <source>Ship's Working Time Report</source>
        <translation>Отчет о времени работы судна</translation>
    </message>
    <message>
        <source>Consolidated report</source>
        <translation>Сводный отчет</translation>
    </message>
    <message>
        <source>Plan to intercept</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <source>Graphic report</source>
        <translation>Графический отчет</translation>
    </message>
    <message>
        <source>Report about objects without regard</source>
        <translation>Отчет об объектах без данных</translation>
    </message>
    <message>
        <source>Analytic report</source>
        <translation>Аналитический отчет</translation>
    </message>
    <message>
        <source>Alarms report</source>
        <translation>Отчет о тревогах</translation>
    </message>
    <message>
        <source>Graphic report on the sensors</source>
        <translation>Графический отчет по датчикам</translation>
    </message>
    <message>
        <source>Kards of objects</source>
        <translation>Карточки объектов</translation>
    </message>
    <message>
        <source>Statistic by routes</source>
        <translation>Статистика по маршрутам</translation>
    </message>
    <message>
        <source>Report for 1C</source>
        <translation>Отчет для 1С</translation>
    </message>
    <message>
        <source>Verbose statistic report by routes</source>
        <translation>Подробная статистика по маршрутам</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>The column list of this report has not arrived yet; select the report again.</source>
        <translation>Список колонок этого отчета еще не получен; выберите отчет снова.</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <source>One object</source>
        <translation>Один объект</translation>
    </message>
    <message>
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <source>All users</source>
        <translation>Все пользователи</translation>
    </message>
    <message>
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <source>No entry to the zone</source>
        <translation>Нет въезда в зону</translation>
    </message>
    <message>
        <source> -  </source>
        <translation> -  </translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>Canceled user</source>
        <translation>Отменено пользователем</translation>
    </message>
    <message>
        <source>Fuel level, l</source>
        <translation>Уровень топлива, л</translation>
    </message>
    <message>
        <source>No data for the chosen objects and period</source>
        <translation>Нет данных по выбранным объектам за период</translation>
    </message>
    <message>
        <source>Refused: %1</source>
        <translation>Отклонено: %1</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Итого</translation>
    </message>
    <message>
        <source>- zone exit</source>
        <translation>- выход из зоны</translation>
    </message>
    <message>
        <source>- zone entry</source>
        <translation>- вход в зону</translation>
    </message>
    <message>
        <source>Distance, km</source>
        <translation>Пробег, км</translation>
    </message>
    <message>
        <source>ruler</source>
        <translation>по линейке</translation>
    </message>
    <message>
        <source>approximated</source>
        <translation>аппроксимированный</translation>
    </message>
    <message>
        <source>sensor data</source>
        <translation>по датчику</translation>
    </message>
    <message>
        <source>Motion 
time</source>
        <translation>Время 
движения</translation>
    </message>
    <message>
        <source>Parking 
time</source>
        <translation>Время 
стоянки</translation>
    </message>
    <message>
        <source>Disconnection 
time</source>
        <translation>Время 
без связи</translation>
    </message>
    <message>
        <source>Sat 
time</source>
        <translation>Время без 
спутников</translation>
    </message>
    <message>
        <source>Moto time</source>
        <translation>Моточасы</translation>
    </message>
    <message>
        <source>Moto time all</source>
        <translation>Моточасы всего</translation>
    </message>
    <message>
        <source>Moto time of parking</source>
        <translation>Моточасы на стоянке</translation>
    </message>
    <message>
        <source>Fuel consamption, l</source>
        <translation>Расход топлива, л</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Нормативный</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Системный</translation>
    </message>
    <message>
        <source>Average fuel 
consamption, 
l/100km</source>
        <translation>Средний расход, 
л/100 км</translation>
    </message>
    <message>
        <source>Average fuel 
consamption, 
l/h</source>
        <translation>Средний расход, 
л/ч</translation>
    </message>
    <message>
        <source>Fuel level 
at end of 
period</source>
        <translation>Уровень топлива 
в конце 
периода</translation>
    </message>
    <message>
        <source>Incorrect data</source>
        <translation>Некорректные данные</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <source>Disconnect: </source>
        <translation>Обрыв связи: </translation>
    </message>
    <message>
        <source>Loss of satellites: </source>
        <translation>Потеря спутников: </translation>
    </message>
    <message>
        <source>Connect: </source>
        <translation>Связь: </translation>
    </message>
    <message>
        <source>Restore of satellites: </source>
        <translation>Восстановление спутников: </translation>
    </message>
    <message>
        <source>Connection 
time</source>
        <translation>Время 
на связи</translation>
    </message>
    <message>
        <source>of the</source>
        <translation>объекта</translation>
    </message>
    <message>
        <source>from</source>
        <translation>с</translation>
    </message>
    <message>
        <source>to</source>
        <translation>по</translation>
    </message>
    <message>
        <source>from the</source>
        <translation>от</translation>
    </message>
    <message>
        <source>Perehvat</source>
        <translation>Перехват</translation>
    </message>
    <message>
        <source>Zone</source>
        <translation>Зона</translation>
    </message>
    <message>
        <source>Time in zone</source>
        <translation>Время в зоне</translation>
    </message>
    <message>
        <source>Time in zone, %</source>
        <translation>Время в зоне, %</translation>
    </message>
    <message>
        <source>Main engine</source>
        <translation>Главный двигатель</translation>
    </message>
    <message>
        <source>left</source>
        <translation>левый</translation>
    </message>
    <message>
        <source>right</source>
        <translation>правый</translation>
    </message>
    <message>
        <source>Disel generator</source>
        <translation>Дизель-генератор</translation>
    </message>
    <message>
        <source>Boiler</source>
        <translation>Котёл</translation>
    </message>
    <message>
        <source>Total consumption d/t, kg</source>
        <translation>Общий расход д/т, кг</translation>
    </message>
    <message>
        <source>Revolutions m/e,
 rev/min</source>
        <translation>Обороты г/д,
 об/мин</translation>
    </message>
    <message>
        <source>Revolutions shaft,
 rev/min</source>
        <translation>Обороты вала,
 об/мин</translation>
    </message>
    <message>
        <source>Average speed, km/h</source>
        <translation>Средняя скорость, км/ч</translation>
    </message>
    <message>
        <source>Time start</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>Time end</source>
        <translation>Конец</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Geographical 
position</source>
        <translation>Географическое 
положение</translation>
    </message>
    <message>
        <source>Average 
speed, km/h</source>
        <translation>Средняя 
скорость, км/ч</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>Движение</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>Стоянка</translation>
    </message>
    <message>
        <source>Time of last message</source>
        <translation>Время последнего сообщения</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <source>Last message</source>
        <translation>Последнее сообщение</translation>
    </message>
    <message>
        <source>Alarm sensors</source>
        <translation>Тревожные датчики</translation>
    </message>
    <message>
        <source>more then</source>
        <translation>более</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>час</translation>
    </message>
    <message>
        <source>Idle objects are no</source>
        <translation>Простаивающих объектов нет</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>You can't see this report</source>
        <translation>Вам недоступен этот отчёт</translation>
    </message>
    <message>
        <source>no data</source>
        <translation>нет данных</translation>
    </message>
    <message>
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
    <message>
        <source> (from %0)</source>
        <translation> (с %0)</translation>
    </message>
    <message>
        <source>Name of system</source>
        <translation>Название системы</translation>
    </message>
    <message>
        <source>Consumption 
d/t, kg</source>
        <translation>Расход 
д/т, кг</translation>
    </message>
    <message>
        <source>Parking time</source>
        <translation>Время стоянки</translation>
    </message>
    <message>
        <source>Geographical position start</source>
        <translation>Географическое положение в начале</translation>
    </message>
    <message>
        <source>Vehicle model</source>
        <translation>Модель ТС</translation>
    </message>
    <message>
        <source>third</source>
        <translation>третий</translation>
    </message>
    <message>
        <source>Expected 
consumption d/t, kg</source>
        <translation>Ожидаемый 
расход д/т, кг</translation>
    </message>
    <message>
        <source>Consumption d/t, kg/h</source>
        <translation>Расход д/т, кг/ч</translation>
    </message>
    <message>
        <source>Working 
time, h</source>
        <translation>Время 
работы, ч</translation>
    </message>
    <message>
        <source>h</source>
        <translation>ч</translation>
    </message>
    <message>
        <source>kg</source>
        <translation>кг</translation>
    </message>
    <message>
        <source>Hourly consumption 
d/t, kg/h</source>
        <translation>Часовой расход 
д/т, кг/ч</translation>
    </message>
    <message>
        <source>Average daily 
consumption d/t, kg/d</source>
        <translation>Среднесуточный 
расход д/т, кг/сут</translation>
    </message>
    <message>
        <source>Parking time, h</source>
        <translation>Время стоянки, ч</translation>
    </message>
    <message>
        <source>Motion time, h</source>
        <translation>Время движения, ч</translation>
    </message>
    <message>
        <source>Disconnection time, h</source>
        <translation>Время отсутствия связи, ч</translation>
    </message>
    <message>
        <source>Motion along in river, h</source>
        <translation>Движение по течению, ч</translation>
    </message>
    <message>
        <source>Motion against in river, h</source>
        <translation>Движение против течения, ч</translation>
    </message>
    <message>
        <source>Motion in sea, h</source>
        <translation>Движение в море, ч</translation>
    </message>
    <message>
        <source>Geographical position end</source>
        <translation>Местоположение в конце</translation>
    </message>
    <message>
        <source>There is no map window to take a picture of.</source>
        <translation>Нет окна карты для снимка.</translation>
    </message>
    <message>
        <source>riveralong</source>
        <translation>по течению</translation>
    </message>
    <message>
        <source>riveragains</source>
        <translation>против течения</translation>
    </message>
    <message>
        <source>Incorrect value of motion detalization.</source>
        <translation>Неверное значение детализации движения.</translation>
    </message>
    <message>
        <source>Min revolutions</source>
        <translation>Мин. обороты</translation>
    </message>
    <message>
        <source>Max revolutions</source>
        <translation>Макс. обороты</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Время левый</translation>
    </message>
    <message>
        <source>Consumption left</source>
        <translation>Расход левый</translation>
    </message>
    <message>
        <source>Time right</source>
        <translation>Время правый</translation>
    </message>
    <message>
        <source>Consumption right</source>
        <translation>Расход правый</translation>
    </message>
    <message>
        <source>State of
 engine</source>
        <translation>Состояние
 двигателя</translation>
    </message>
    <message>
        <source>Start value, l</source>
        <translation>Начальное значение, л</translation>
    </message>
    <message>
        <source>End value, l</source>
        <translation>Конечное значение, л</translation>
    </message>
    <message>
        <source>Value, l</source>
        <translation>Значение, л</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Turn off</source>
        <translation>Выключен</translation>
    </message>
    <message>
        <source>Turn on</source>
        <translation>Включен</translation>
    </message>
    <message>
        <source>No Data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <source>charge</source>
        <translation>заправка</translation>
    </message>
    <message>
        <source>discharge</source>
        <translation>слив</translation>
    </message>
    <message>
        <source>Fuel</source>
        <translation>Топливо</translation>
    </message>
    <message>
        <source>Charges or discharges are not detected.</source>
        <translation>Заправки или сливы не обнаружены.</translation>
    </message>
    <message>
        <source>Not listed: fillings under %1 l, discharges under %2 l and drains slower than 30 l/h standing or 120 l/h while driving (a theft in small sips or a slow one): see the level on the chart.</source>
        <translation>Не показаны: заправки меньше %1 л, сливы меньше %2 л и убыль медленнее 30 л/ч на стоянке или 120 л/ч в движении (слив малыми порциями или медленный слив): смотрите уровень на графике.</translation>
    </message>
    <message>
        <source>during a %1 min silence</source>
        <translation>за %1 мин без данных</translation>
    </message>
</context>
<context>
    <name>QVeltReportOptions</name>
    <message>
        <source>Reports</source>
        <translation>Отчеты</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Map index</source>
        <translation>Номер карты</translation>
    </message>
    <message>
        <source>Time of begin work</source>
        <translation>Время начала работы</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>QVeltReportPage</name>
    <message>
        <source>Cancel the report</source>
        <translation>Отменить выполнение отчета</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <source>Show the chart</source>
        <translation>Показывать график</translation>
    </message>
    <message>
        <source>Select columns</source>
        <translation>Выбрать колонки</translation>
    </message>
    <message>
        <source>Export to odt</source>
        <translation>Экспорт в odt</translation>
    </message>
    <message>
        <source>Export to xls</source>
        <translation>Экспорт в xls</translation>
    </message>
    <message>
        <source>Into the current document</source>
        <translation>В текущий документ</translation>
    </message>
    <message>
        <source>Stop the export</source>
        <translation>Остановить экспорт</translation>
    </message>
</context>
<context>
    <name>ReportExportCommands</name>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
</context>
<context>
    <name>ReportRequests</name>
    <message>
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <source>Incorrect period.</source>
        <translation>Неверный период.</translation>
    </message>
    <message>
        <source>No flags selected.</source>
        <translation>Не выбраны флаги.</translation>
    </message>
    <message>
        <source>Incorrect value of minimum parking time.</source>
        <translation>Неверное значение минимального времени стоянки.</translation>
    </message>
    <message>
        <source>Incorrect value of motion detalization.</source>
        <translation>Неверное значение детализации движения.</translation>
    </message>
    <message>
        <source>Incorrect route selection.</source>
        <translation>Неверный выбор маршрутов.</translation>
    </message>
    <message>
        <source>No accident.</source>
        <translation>Место аварии не задано.</translation>
    </message>
    <message>
        <source>Incorrect radius.</source>
        <translation>Неверный радиус.</translation>
    </message>
    <message>
        <source>Incorrect value.</source>
        <translation>Неверное значение.</translation>
    </message>
    <message>
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <source>Incorrect sensor selection.</source>
        <translation>Неверный выбор датчиков.</translation>
    </message>
    <message>
        <source>Incorrect columns selection.</source>
        <translation>Неверный выбор колонок.</translation>
    </message>
</context>
</TS>