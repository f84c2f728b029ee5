<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ru_RU">
<context>
    <name>ExportDialog</name>
    <message>
        <location filename="../export/exportdialog.cpp" line="+11" />
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <location line="+5" />
        <source>Export the report for the current object</source>
        <translation>Экспортировать отчёт для текущего объекта</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Export the report for all objects</source>
        <translation>Экспортировать отчёт для всех объектов</translation>
    </message>
</context>
<context>
    <name>OfficeExportRunner</name>
    <message>
        <location filename="../export/officeexportrunner.cpp" line="+152" />
        <source>The office suite (%1) could not be started.</source>
        <translation>Не удалось запустить офисный пакет (%1).</translation>
    </message>
    <message>
        <location line="+10" />
        <source>An export is still running.</source>
        <translation>Экспорт ещё выполняется.</translation>
    </message>
    <message>
        <location line="+8" />
        <source>The folder for export files cannot be used: %1</source>
        <translation>Папку для файлов экспорта нельзя использовать: %1</translation>
    </message>
    <message>
        <location line="+80" />
        <source>The script interpreter %1 could not be started.</source>
        <translation>Не удалось запустить интерпретатор сценариев %1.</translation>
    </message>
    <message>
        <location line="+28" />
        <source>Export cancelled.</source>
        <translation>Экспорт отменён.</translation>
    </message>
    <message>
        <location line="+5" />
        <source>The export script failed (exit code %1): %2</source>
        <translation>Сценарий экспорта завершился с ошибкой (код %1): %2</translation>
    </message>
</context>
<context>
    <name>QVeltReport</name>
    <message>
        <location filename="../qveltreport.cpp" line="+74" />
        <source>Statistical report</source>
        <translation>Статистический отчет</translation>
    </message>
    <message>
        <location line="+0" />
        <location line="+2" />
        <source>Mileage report</source>
        <translation>Отчет о пробеге</translation>
    </message>
    <message>
        <location line="-2" />
        <source>In connect report</source>
        <translation>Отчет о нахождении на связи</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Actions Report</source>
        <translation>Отчет о действиях</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Zone report</source>
        <translation>Отчет по зонам</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Patrol percent report</source>
        <translation>Отчет о проценте патрулирования</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <location line="+0" />
        <source>System message report</source>
        <translation>Отчет о системных сообщениях</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Fuel Report</source>
        <translation>Отчет по топливу</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Mixer Report</source>
        <translation>Отчет по миксерам</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Mixer alarms Report</source>
        <translation>Отчет о тревогах миксеров</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Parking Report</source>
        <translation>Отчет о стоянках</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Dayly Report</source>
        <translation>Суточный отчет</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Crane Report</source>
        <translation>Отчет по кранам</translation>
    </message>
    <message>
        <location line="+0" />
        <source>HistRoute</source>
        <translation>История маршрутов</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Ship's Fuell Report</source>
        <translation>Отчет о топливе судна</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Ship's Specification</source>
        <translation>Характеристики судна</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Ship's Motion Time</source>
        <translation>Время движения судна</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Run Report</source>
        <translation>Отчет о пробеге за рейс</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Accident Report</source>
        <translation>Отчет об аварии</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Ship's Working Time Report</source>
        <translation>Отчет о времени работы судна</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Consolidated report</source>
        <translation>Сводный отчет</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Plan to intercept</source>
        <translation>План перехвата</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Graphic report</source>
        <translation>Графический отчет</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Report about objects without regard</source>
        <translation>Отчет об объектах без данных</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Analytic report</source>
        <translation>Аналитический отчет</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarms report</source>
        <translation>Отчет о тревогах</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Graphic report on the sensors</source>
        <translation>Графический отчет по датчикам</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Kards of objects</source>
        <translation>Карточки объектов</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Statistic by routes</source>
        <translation>Статистика по маршрутам</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Report for 1C</source>
        <translation>Отчет для 1С</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Verbose statistic report by routes</source>
        <translation>Подробная статистика по маршрутам</translation>
    </message>
    <message>
        <location line="+209" />
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="+56" />
        <source>The column list of this report has not arrived yet; select the report again.</source>
        <translation>Список колонок этого отчета еще не получен; выберите отчет снова.</translation>
    </message>
    <message>
        <location line="+47" />
        <location line="+220" />
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <location line="-205" />
        <location line="+204" />
        <source>One object</source>
        <translation>Один объект</translation>
    </message>
    <message>
        <location line="-168" />
        <location filename="../testing/standinbody13.cpp" line="+59" />
        <location line="+79" />
        <location filename="../reports_c/reportbody26.cpp" line="+79" />
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <location line="+4" />
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <location line="+228" />
        <source>All users</source>
        <translation>Все пользователи</translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="+42" />
        <location line="+12" />
        <location line="+9" />
        <location line="+106" />
        <location filename="../reports_a/reportbody1.cpp" line="+151" />
        <location filename="../reports_a/reportbody12.cpp" line="+56" />
        <location line="+7" />
        <location filename="../reports_a/reportbody13.cpp" line="+53" />
        <location filename="../reports_a/reportbody2.cpp" line="+22" />
        <location filename="../reports_a/reportbody3.cpp" line="+44" />
        <location filename="../reports_a/reportbody4.cpp" line="+63" />
        <location filename="../reports_b/reportbody24.cpp" line="+103" />
        <location filename="../reports_b/reportbody5.cpp" line="+47" />
        <location filename="../reports_b/reportbody6.cpp" line="+34" />
        <location line="+35" />
        <location filename="../reports_c/reportbody19.cpp" line="+70" />
        <location line="+1" />
        <location line="+29" />
        <location filename="../reports_c/reportbody26.cpp" line="+21" />
        <location filename="../reports_c/reportbody28.cpp" line="+125" />
        <location line="+6" />
        <location filename="../reports_c/reportbody30.cpp" line="+117" />
        <location filename="../reports_c/reportbody32.cpp" line="+93" />
        <location line="+10" />
        <location filename="../reports_c/reportbody8.cpp" line="+54" />
        <location line="+4" />
        <source>No data</source>
        <translation>Нет данных</translation>
    </message>
    <message>
        <location line="-117" />
        <source>No entry to the zone</source>
        <translation>Нет въезда в зону</translation>
    </message>
    <message>
        <location line="+105" />
        <source> -  </source>
        <translation> -  </translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="+174" />
        <source>Waiting</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <location line="+27" />
        <source>Canceled user</source>
        <translation>Отменено пользователем</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Refused: %1</source>
        <translation>Отклонено: %1</translation>
    </message>
    <message>
        <location line="+5" />
        <location line="+6" />
        <location filename="../reports_b/reportbody6.cpp" line="+1" />
        <location filename="../reports_c/reportbody26.cpp" line="+22" />
        <location filename="../reports_c/reportbody28.cpp" line="-114" />
        <location filename="../reports_c/reportbody30.cpp" line="+36" />
        <location filename="../reports_c/reportbody8.cpp" line="-40" />
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <location filename="../reports_a/reportbody1.cpp" line="-45" />
        <location filename="../reports_a/reportbody13.cpp" line="+161" />
        <location line="+3" />
        <location line="+96" />
        <location line="+24" />
        <location filename="../reports_a/reportbody2.cpp" line="+226" />
        <location filename="../reports_a/reportframe.cpp" line="+184" />
        <location filename="../reports_c/reportbody17.cpp" line="+89" />
        <location line="+22" />
        <location filename="../reports_c/reportbody18.cpp" line="+78" />
        <location line="+30" />
        <location filename="../reports_c/reportbody19.cpp" line="-30" />
        <location line="+33" />
        <source>Total</source>
        <translation>Итого</translation>
    </message>
    <message>
        <location line="+1" />
        <source>- zone exit</source>
        <translation>- выход из зоны</translation>
    </message>
    <message>
        <location line="+0" />
        <source>- zone entry</source>
        <translation>- вход в зону</translation>
    </message>
    <message>
        <location filename="../reports_a/reportbody12.cpp" line="-43" />
        <location filename="../reports_a/reportbody20.cpp" line="+17" />
        <location filename="../reports_c/reportbody19.cpp" line="-80" />
        <location filename="../reports_c/reportbody32.cpp" line="-70" />
        <source>Distance, km</source>
        <translation>Пробег, км</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <source>ruler</source>
        <translation>по линейке</translation>
    </message>
    <message>
        <location line="+0" />
        <location filename="../reports_a/reportbody20.cpp" line="+0" />
        <source>approximated</source>
        <translation>аппроксимированный</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <source>sensor data</source>
        <translation>по датчику</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <source>Motion 
time</source>
        <translation>Время 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <source>Parking 
time</source>
        <translation>Время 
стоянки</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="-25" />
        <source>Disconnection 
time</source>
        <translation>Время 
без связи</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="+2" />
        <source>Sat 
time</source>
        <translation>Время без 
спутников</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="+1" />
        <source>Moto time</source>
        <translation>Моточасы</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Moto time all</source>
        <translation>Моточасы всего</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Moto time of parking</source>
        <translation>Моточасы на стоянке</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="+1" />
        <source>Fuel consamption, l</source>
        <translation>Расход топлива, л</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody20.cpp" line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="+1" />
        <source>Standard</source>
        <translation>Нормативный</translation>
    </message>
    <message>
        <location line="+0" />
        <location filename="../reports_a/reportbody20.cpp" line="+0" />
        <location filename="../reports_a/reportbody3.cpp" line="+0" />
        <source>System</source>
        <translation>Системный</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Average fuel 
consamption, 
l/100km</source>
        <translation>Средний расход, 
л/100 км</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody3.cpp" line="+1" />
        <source>Average fuel 
consamption, 
l/h</source>
        <translation>Средний расход, 
л/ч</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Fuel level 
at end of 
period</source>
        <translation>Уровень топлива 
в конце 
периода</translation>
    </message>
    <message>
        <location line="+39" />
        <location filename="../reports_a/reportbody2.cpp" line="-159" />
        <source>Incorrect data</source>
        <translation>Некорректные данные</translation>
    </message>
    <message>
        <location line="+72" />
        <location filename="../reports_a/reportbody2.cpp" line="+162" />
        <location filename="../reports_a/reportbody3.cpp" line="+81" />
        <location filename="../reports_c/reportbody17.cpp" line="+3" />
        <location filename="../reports_c/reportbody18.cpp" line="+3" />
        <location filename="../reports_c/reportbody8.cpp" line="-1" />
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_a/reportbody2.cpp" line="+3" />
        <location filename="../reports_a/reportbody20.cpp" line="-10" />
        <location filename="../reports_a/reportbody3.cpp" line="+1" />
        <location filename="../reports_c/reportbody17.cpp" line="-78" />
        <location line="+80" />
        <location filename="../reports_c/reportbody18.cpp" line="+2" />
        <location filename="../reports_c/reportbody26.cpp" line="-100" />
        <location filename="../reports_c/reportbody28.cpp" line="-3" />
        <location filename="../reports_c/reportbody32.cpp" line="-4" />
        <source>Object</source>
        <translation>Объект</translation>
    </message>
    <message>
        <location filename="../reports_a/reportbody13.cpp" line="-170" />
        <location line="+102" />
        <source>Disconnect: </source>
        <translation>Обрыв связи: </translation>
    </message>
    <message>
        <location line="-102" />
        <location line="+103" />
        <source>Loss of satellites: </source>
        <translation>Потеря спутников: </translation>
    </message>
    <message>
        <location line="-97" />
        <source>Connect: </source>
        <translation>Связь: </translation>
    </message>
    <message>
        <location line="+0" />
        <source>Restore of satellites: </source>
        <translation>Восстановление спутников: </translation>
    </message>
    <message>
        <location filename="../reports_a/reportbody3.cpp" line="-87" />
        <source>Connection 
time</source>
        <translation>Время 
на связи</translation>
    </message>
    <message>
        <location filename="../reports_a/reportframe.cpp" line="-45" />
        <source>of the</source>
        <translation>объекта</translation>
    </message>
    <message>
        <location line="+1" />
        <source>from</source>
        <translation>с</translation>
    </message>
    <message>
        <location line="+0" />
        <source>to</source>
        <translation>по</translation>
    </message>
    <message>
        <location line="+0" />
        <source>from the</source>
        <translation>от</translation>
    </message>
    <message>
        <location filename="../reports_b/reportbody24.cpp" line="-41" />
        <source>Perehvat</source>
        <translation>Перехват</translation>
    </message>
    <message>
        <location filename="../reports_b/reportbody6.cpp" line="-32" />
        <source>Zone</source>
        <translation>Зона</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time in zone</source>
        <translation>Время в зоне</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time in zone, %</source>
        <translation>Время в зоне, %</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody17.cpp" line="-94" />
        <source>Main engine</source>
        <translation>Главный двигатель</translation>
    </message>
    <message>
        <location line="+1" />
        <location line="+2" />
        <location filename="../reports_c/reportbody18.cpp" line="-90" />
        <location line="+2" />
        <location filename="../reports_c/reportbody32.cpp" line="+6" />
        <source>left</source>
        <translation>левый</translation>
    </message>
    <message>
        <location line="-2" />
        <location line="+2" />
        <location filename="../reports_c/reportbody18.cpp" line="-2" />
        <location line="+2" />
        <location filename="../reports_c/reportbody32.cpp" line="+1" />
        <source>right</source>
        <translation>правый</translation>
    </message>
    <message>
        <location line="-1" />
        <source>Disel generator</source>
        <translation>Дизель-генератор</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Boiler</source>
        <translation>Котёл</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Total consumption d/t, kg</source>
        <translation>Общий расход д/т, кг</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody18.cpp" line="-3" />
        <location filename="../reports_c/reportbody32.cpp" line="-8" />
        <source>Revolutions m/e,
 rev/min</source>
        <translation>Обороты г/д,
 об/мин</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Revolutions shaft,
 rev/min</source>
        <translation>Обороты вала,
 об/мин</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Average speed, km/h</source>
        <translation>Средняя скорость, км/ч</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody19.cpp" line="-5" />
        <location filename="../reports_c/reportbody32.cpp" line="+2" />
        <source>Time start</source>
        <translation>Начало</translation>
    </message>
    <message>
        <location line="+1" />
        <location filename="../reports_c/reportbody32.cpp" line="+1" />
        <source>Time end</source>
        <translation>Конец</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message>
        <location line="+1" />
        <source>State</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Geographical 
position</source>
        <translation>Географическое 
положение</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Average 
speed, km/h</source>
        <translation>Средняя 
скорость, км/ч</translation>
    </message>
    <message>
        <location line="+73" />
        <source>Motion</source>
        <translation>Движение</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Parking</source>
        <translation>Стоянка</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody26.cpp" line="+1" />
        <source>Time of last message</source>
        <translation>Время последнего сообщения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Group</source>
        <translation>Группа</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Last message</source>
        <translation>Последнее сообщение</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Alarm sensors</source>
        <translation>Тревожные датчики</translation>
    </message>
    <message>
        <location line="+22" />
        <source>more then</source>
        <translation>более</translation>
    </message>
    <message>
        <location line="+0" />
        <source>hour</source>
        <translation>час</translation>
    </message>
    <message>
        <location line="+73" />
        <source>Idle objects are no</source>
        <translation>Простаивающих объектов нет</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody28.cpp" line="-1" />
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <location line="+111" />
        <source>You can't see this report</source>
        <translation>Вам недоступен этот отчёт</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody30.cpp" line="-82" />
        <source>no data</source>
        <translation>нет данных</translation>
    </message>
    <message>
        <location line="+6" />
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
    <message>
        <location line="+3" />
        <source> (from %0)</source>
        <translation> (с %0)</translation>
    </message>
    <message>
        <location line="+66" />
        <source>Name of system</source>
        <translation>Название системы</translation>
    </message>
    <message>
        <location filename="../reports_c/reportbody32.cpp" line="+1" />
        <source>Consumption 
d/t, kg</source>
        <translation>Расход 
д/т, кг</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Parking time</source>
        <translation>Время стоянки</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Geographical position start</source>
        <translation>Географическое положение в начале</translation>
    </message>
</context>
<context>
    <name>QVeltReportOptions</name>
    <message>
        <location filename="../qveltreportoptions.cpp" line="+15" />
        <location line="+36" />
        <source>Reports</source>
        <translation>Отчеты</translation>
    </message>
    <message>
        <location line="-27" />
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Map index</source>
        <translation>Номер карты</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time of begin work</source>
        <translation>Время начала работы</translation>
    </message>
    <message>
        <location line="+14" />
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>QVeltReportPage</name>
    <message>
        <location filename="../qveltreportpage.cpp" line="+49" />
        <source>Cancel the report</source>
        <translation>Отменить выполнение отчета</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <location line="+18" />
        <source>Daily</source>
        <translation>Посуточно</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Show the chart</source>
        <translation>Показывать график</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Select columns</source>
        <translation>Выбрать колонки</translation>
    </message>
    <message>
        <location line="+26" />
        <source>Export to odt</source>
        <translation>Экспорт в odt</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Export to xls</source>
        <translation>Экспорт в xls</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Into the current document</source>
        <translation>В текущий документ</translation>
    </message>
    <message>
        <location line="+8" />
        <source>Stop the export</source>
        <translation>Остановить экспорт</translation>
    </message>
</context>
<context>
    <name>ReportExportCommands</name>
    <message>
        <location filename="../export/reportexportcommands.cpp" line="+190" />
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
</context>
<context>
    <name>ReportRequests</name>
    <message>
        <location filename="../answers/reportrequests.cpp" line="+40" />
        <location line="+111" />
        <location line="+145" />
        <source>Incorrect objects selection.</source>
        <translation>Неверный выбор объектов.</translation>
    </message>
    <message>
        <location line="-253" />
        <location line="+11" />
        <location line="+101" />
        <location line="+69" />
        <location line="+75" />
        <source>Incorrect period.</source>
        <translation>Неверный период.</translation>
    </message>
    <message>
        <location line="-236" />
        <location line="+207" />
        <source>No flags selected.</source>
        <translation>Не выбраны флаги.</translation>
    </message>
    <message>
        <location line="-132" />
        <location line="+50" />
        <source>Incorrect value of minimum parking time.</source>
        <translation>Неверное значение минимального времени стоянки.</translation>
    </message>
    <message>
        <location line="-48" />
        <location line="+50" />
        <source>Incorrect value of motion detalization.</source>
        <translation>Неверное значение детализации движения.</translation>
    </message>
    <message>
        <location line="-37" />
        <source>Incorrect route selection.</source>
        <translation>Неверный выбор маршрутов.</translation>
    </message>
    <message>
        <location line="+49" />
        <source>No accident.</source>
        <translation>Место аварии не задано.</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Incorrect radius.</source>
        <translation>Неверный радиус.</translation>
    </message>
    <message>
        <location line="+42" />
        <source>Incorrect value.</source>
        <translation>Неверное значение.</translation>
    </message>
    <message>
        <location line="+22" />
        <source>You have chosen more than one object</source>
        <translation>Выбрано больше одного объекта</translation>
    </message>
    <message>
        <location line="+5" />
        <source>Incorrect sensor selection.</source>
        <translation>Неверный выбор датчиков.</translation>
    </message>
    <message>
        <location line="+13" />
        <source>Incorrect columns selection.</source>
        <translation>Неверный выбор колонок.</translation>
    </message>
</context>
</TS>