<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ru_RU">
<context>
    <name>ColumnChoiceDialog</name>
    <message>
        <location filename="../columnchoicedialog.cpp" line="+15" />
        <source>Settings column</source>
        <translation>Настройка колонок</translation>
    </message>
    <message>
        <location line="+4" />
        <source>Default settings</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <location line="+12" />
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location line="+36" />
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Incorrect settings selection.</source>
        <translation>Неверный выбор колонок.</translation>
    </message>
</context>
<context>
    <name>RouteTreeDialog</name>
    <message>
        <location filename="../routetreedialog.cpp" line="+19" />
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location line="+22" />
        <source>Routes</source>
        <translation>Маршруты</translation>
    </message>
</context>
<context>
    <name>RoutesButtonForm</name>
    <message>
        <location filename="../routesbuttonform.cpp" line="+12" />
        <source>Choose routes</source>
        <translation>Выбрать маршруты</translation>
    </message>
</context>
<context>
    <name>SettingsDialogReport2</name>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="+8" />
        <source>Distance 
to the ruler, km</source>
        <translation>Пробег 
по прямой, км</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Distance 
to the approximated, km</source>
        <translation>Пробег 
по аппроксимации, км</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Distance 
to the sensor data, km</source>
        <translation>Пробег 
по датчику, км</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Motion 
time</source>
        <translation>Время 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Parking 
time</source>
        <translation>Время 
стоянки</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Disconnection 
time</source>
        <translation>Время 
разрывов связи</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Sat 
time</source>
        <translation>Время потерь 
спутников</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Moto time 
in parking</source>
        <translation>Моточасы 
на стоянке</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Moto time 
of all</source>
        <translation>Моточасы 
всего</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time of begin 
motion</source>
        <translation>Время начала 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Address of begin 
motion</source>
        <translation>Адрес начала 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Fuel level 
of begin motion</source>
        <translation>Уровень топлива 
в начале движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time of end 
motion</source>
        <translation>Время конца 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Address of end 
motion</source>
        <translation>Адрес конца 
движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Fuel level 
of end motion</source>
        <translation>Уровень топлива 
в конце движения</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Standard 
fuel consamption</source>
        <translation>Нормативный 
расход топлива</translation>
    </message>
    <message>
        <location line="+1" />
        <source>All 
overflow, l</source>
        <translation>Всего 
слито, л</translation>
    </message>
    <message>
        <location line="+1" />
        <source>All 
filling, l</source>
        <translation>Всего 
заправлено, л</translation>
    </message>
    <message>
        <location line="+1" />
        <source>System 
fuel consamption</source>
        <translation>Расход топлива 
по системе</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Average fuel 
consamption, l/100km</source>
        <translation>Средний расход 
топлива, л/100км</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Average fuel 
consamption, l/h</source>
        <translation>Средний расход 
топлива, л/ч</translation>
    </message>
</context>
<context>
    <name>SettingsDialogReport30</name>
    <message>
        <location filename="../settingsdialogreport30.cpp" line="+17" />
        <source>Object id</source>
        <translation>Id объекта</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Last message</source>
        <translation>Последнее сообщение</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Time out of date</source>
        <translation>Время неактуальности</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Note</source>
        <translation>Примечание</translation>
    </message>
</context>
<context>
    <name>WdtReport13Class</name>
    <message>
        <location filename="../wdtreport13class.cpp" line="+20" />
        <source> min</source>
        <translation> мин</translation>
    </message>
    <message>
        <location line="+20" />
        <source>Motion detail</source>
        <translation>Детал. движения</translation>
    </message>
    <message>
        <location line="+1" />
        <location line="+2" />
        <source>take into account</source>
        <translation>учитывать</translation>
    </message>
    <message>
        <location line="-1" />
        <location line="+2" />
        <source>show</source>
        <translation>показывать</translation>
    </message>
    <message>
        <location line="+1" />
        <source>short</source>
        <translation>кратко</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Min. parking time </source>
        <translation>Мин. время стоянки </translation>
    </message>
    <message>
        <location line="+2" />
        <source>Connection breaks</source>
        <translation>Разрывы связи</translation>
    </message>
    <message>
        <location line="+5" />
        <source>Satellite losses</source>
        <translation>Потери спутников</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Report output</source>
        <translation>Вывод отчета</translation>
    </message>
</context>
<context>
    <name>WdtReport19Class</name>
    <message>
        <location filename="../wdtreport19class.cpp" line="+26" />
        <source>30</source>
        <translation>30</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Minimum parking time </source>
        <translation>Минимальное время стоянки </translation>
    </message>
    <message>
        <location line="+2" />
        <location line="+3" />
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <location line="-2" />
        <source>Motion detail</source>
        <translation>Детал. движения</translation>
    </message>
</context>
<context>
    <name>WdtReport23Class</name>
    <message>
        <location filename="../wdtreport23class.cpp" line="+45" />
        <source>With direction of motion</source>
        <translation>С направлением движения</translation>
    </message>
    <message>
        <location line="+2" />
        <source>With location</source>
        <translation>С местоположением</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Density</source>
        <translation>Плотность</translation>
    </message>
    <message>
        <location line="+0" />
        <source>kg/l</source>
        <translation>кг/л</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Time step</source>
        <translation>Шаг по времени</translation>
    </message>
    <message>
        <location line="+0" />
        <source>h</source>
        <translation>ч</translation>
    </message>
</context>
<context>
    <name>WdtReport25Class</name>
    <message>
        <location filename="../wdtreport25class.cpp" line="+24" />
        <source>Main engine revolutions, rpm</source>
        <translation>Обороты г/д, об/мин</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Shaft revolutions, rpm</source>
        <translation>Обороты вала, об/мин</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Main engine diesel consumption, kg/h</source>
        <translation>Расход д/т г/д, кг/ч</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Speed, km/h (x20)</source>
        <translation>Скорость, км/ч (x20)</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Left generator diesel consumption, kg/h</source>
        <translation>Расход д/т ДГЛ, кг/ч</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Right generator diesel consumption, kg/h</source>
        <translation>Расход д/т ДГП, кг/ч</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Stern generator diesel consumption, kg/h</source>
        <translation>Расход д/т ДГТ, кг/ч</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Direction of motion</source>
        <translation>Направление движения</translation>
    </message>
    <message>
        <location line="+12" />
        <source>Time step</source>
        <translation>Шаг по времени</translation>
    </message>
    <message>
        <location line="+12" />
        <source>min</source>
        <translation>мин</translation>
    </message>
</context>
<context>
    <name>WdtReport26Class</name>
    <message>
        <location filename="../wdtreport26class.cpp" line="+20" />
        <source>Time without data:</source>
        <translation>Время без данных:</translation>
    </message>
    <message>
        <location line="+2" />
        <source>h</source>
        <translation>ч</translation>
    </message>
</context>
<context>
    <name>WdtReport27Class</name>
    <message>
        <location filename="../wdtreport27class.cpp" line="+31" />
        <source>Statistics</source>
        <translation>Статистика</translation>
    </message>
    <message>
        <location line="+11" />
        <source> kg/l</source>
        <translation> кг/л</translation>
    </message>
    <message>
        <location line="+5" />
        <source>Fuel density</source>
        <translation>Плотность топлива</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Minimum revolutions</source>
        <translation>Минимальные обороты</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Maximum revolutions</source>
        <translation>Максимальные обороты</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Partition step</source>
        <translation>Шаг разбиения</translation>
    </message>
</context>
<context>
    <name>WdtReport29Class</name>
    <message>
        <location filename="../wdtreport29class.cpp" line="+21" />
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Distance, km</source>
        <translation>Пробег, км</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Use distance as X axis</source>
        <translation>Пробег по оси X</translation>
    </message>
    <message>
        <location line="+13" />
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Speed, km/h</source>
        <translation>Скорость, км/ч</translation>
    </message>
</context>
<context>
    <name>WdtReport32Class</name>
    <message>
        <location filename="../wdtreport32class.cpp" line="+19" />
        <source>     h</source>
        <translation>     ч.</translation>
    </message>
    <message>
        <location line="+6" />
        <source> kg/l</source>
        <translation> кг/л</translation>
    </message>
    <message>
        <location line="+5" />
        <source>Time step</source>
        <translation>Шаг по времени</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Fuel density</source>
        <translation>Плотность топлива</translation>
    </message>
</context>
<context>
    <name>WdtReport5Class</name>
    <message>
        <location filename="../wdtreport5class.cpp" line="+15" />
        <source>show addresses</source>
        <translation>показывать адреса</translation>
    </message>
    <message>
        <location line="+3" />
        <source>show satellite losses</source>
        <translation>показать потери спутников</translation>
    </message>
</context>
<context>
    <name>wdtreport1class</name>
    <message>
        <location filename="../wdtreport1class.cpp" line="+18" />
        <source>No satellite fix</source>
        <translation>Нет видимости спутников</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Satellite fix restored</source>
        <translation>Видимость спутников восстановлена</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Zone exit</source>
        <translation>Выход из зоны</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Zone entry</source>
        <translation>Вход в зону</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Connection to the object lost</source>
        <translation>Разрыв связи с объектом</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Connection restored</source>
        <translation>Связь восстановлена</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Backup power critical</source>
        <translation>Критическое состояние резервного электропитания</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Switched to backup power</source>
        <translation>Переход на резервное электропитание</translation>
    </message>
    <message>
        <location line="+0" />
        <source>External power restored</source>
        <translation>Внешнее электропитание восстановлено</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Armed</source>
        <translation>Поставлен на охрану</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Disarmed</source>
        <translation>Снят с охраны</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Busy</source>
        <translation>Занят</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Free</source>
        <translation>Свободен</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Arrived on site</source>
        <translation>Прибыл на место</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Started the task</source>
        <translation>Приступил к исполнению</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarm: attack</source>
        <translation>Тревога-нападение</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Alarm: loop 1</source>
        <translation>Тревога - шлейф 1</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarm: loop 2</source>
        <translation>Тревога - шлейф 2</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarm: loop 3</source>
        <translation>Тревога - шлейф 3</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarm: loop 4</source>
        <translation>Тревога - шлейф 4</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Alarm: loop 5</source>
        <translation>Тревога - шлейф 5</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Standby mode</source>
        <translation>Ждущий режим</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Sleep mode</source>
        <translation>Спящий режим</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Active mode</source>
        <translation>Активный режим</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Case opened</source>
        <translation>Вскрытие корпуса</translation>
    </message>
    <message>
        <location line="+6" />
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+21" />
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
</context>
<context>
    <name>wdtreport21class</name>
    <message>
        <location filename="../wdtreport21class.cpp" line="+46" />
        <source>Mark the accident place on the map.</source>
        <translation>Отметить место аварии на карте.</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Zone radius</source>
        <translation>Радиус зоны</translation>
    </message>
    <message>
        <location line="+2" />
        <source>m</source>
        <translation>м.</translation>
    </message>
</context>
<context>
    <name>wdtreport2class</name>
    <message>
        <location filename="../wdtreport2class.cpp" line="+63" />
        <source>Minimum discharge</source>
        <translation>Минимальный слив</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Minimum filling</source>
        <translation>Минимальная заправка</translation>
    </message>
    <message>
        <location line="+4" />
        <source>Take connection breaks into account</source>
        <translation>Учитывать разрывы связи</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Take satellite losses into account</source>
        <translation>Учитывать потери спутников</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Take engine running into account</source>
        <translation>Учитывать работу двигателя</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Choose columns</source>
        <translation>Выбрать колонки</translation>
    </message>
</context>
<context>
    <name>wdtreport4class</name>
    <message>
        <location filename="../wdtreport4class.cpp" line="+24" />
        <source>Speeding</source>
        <translation>Превышение скорости</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Sensor triggers</source>
        <translation>Срабатывания датчиков</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Connection breaks</source>
        <translation>Разрывы связи</translation>
    </message>
    <message>
        <location line="+0" />
        <source>Log entries</source>
        <translation>Записи в логах</translation>
    </message>
    <message>
        <location line="+1" />
        <source>Formalized messages</source>
        <translation>Формализованые сообщения</translation>
    </message>
    <message>
        <location line="+13" />
        <source>km/h</source>
        <translation>км/ч</translation>
    </message>
    <message>
        <location line="+2" />
        <source>Show address</source>
        <translation>Показывать адрес</translation>
    </message>
</context>
<context>
    <name>wdtreport9class</name>
    <message>
        <location filename="../wdtreport9class.cpp" line="+33" />
        <source>Minimum discharge</source>
        <translation>Минимальный слив</translation>
    </message>
    <message>
        <location line="+2" />
        <location line="+3" />
        <source>l</source>
        <translation>л.</translation>
    </message>
    <message>
        <location line="-2" />
        <source>Minimum filling</source>
        <translation>Минимальная заправка</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Show address</source>
        <translation>Показывать адрес</translation>
    </message>
</context>
</TS>