<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ColumnChoiceDialog</name>
    <message>
        <location filename="../columnchoicedialog.cpp" line="15" />
        <source>Settings column</source>
        <translation>Настройка колонок</translation>
    </message>
    <message>
        <location filename="../columnchoicedialog.cpp" line="19" />
        <source>Default settings</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <location filename="../columnchoicedialog.cpp" line="31" />
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <location filename="../columnchoicedialog.cpp" line="67" />
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../columnchoicedialog.cpp" line="67" />
        <source>Incorrect settings selection.</source>
        <translation>Неверный выбор колонок.</translation>
    </message>
</context>
<context>
    <name>RouteTreeDialog</name>
    <message>
        <location filename="../routetreedialog.cpp" line="41" />
        <source>Routes</source>
        <translation>Маршруты</translation>
    </message>
</context>
<context>
    <name>SettingsDialogReport2</name>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="8" />
        <source>Distance 
to the ruler, km</source>
        <translation>Пробег 
по прямой, км</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="9" />
        <source>Distance 
to the approximated, km</source>
        <translation>Пробег 
по аппроксимации, км</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="10" />
        <source>Distance 
to the sensor data, km</source>
        <translation>Пробег 
по датчику, км</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="11" />
        <source>Motion 
time</source>
        <translation>Время 
движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="12" />
        <source>Parking 
time</source>
        <translation>Время 
стоянки</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="13" />
        <source>Disconnection 
time</source>
        <translation>Время 
разрывов связи</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="14" />
        <source>Sat 
time</source>
        <translation>Время потерь 
спутников</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="15" />
        <source>Moto time 
in parking</source>
        <translation>Моточасы 
на стоянке</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="16" />
        <source>Moto time 
of all</source>
        <translation>Моточасы 
всего</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="17" />
        <source>Time of begin 
motion</source>
        <translation>Время начала 
движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="18" />
        <source>Address of begin 
motion</source>
        <translation>Адрес начала 
движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="19" />
        <source>Fuel level 
of begin motion</source>
        <translation>Уровень топлива 
в начале движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="20" />
        <source>Time of end 
motion</source>
        <translation>Время конца 
движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="21" />
        <source>Address of end 
motion</source>
        <translation>Адрес конца 
движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="22" />
        <source>Fuel level 
of end motion</source>
        <translation>Уровень топлива 
в конце движения</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="23" />
        <source>Standard 
fuel consamption</source>
        <translation>Нормативный 
расход топлива</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="24" />
        <source>All 
overflow, l</source>
        <translation>Всего 
слито, л</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="25" />
        <source>All 
filling, l</source>
        <translation>Всего 
заправлено, л</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="26" />
        <source>System 
fuel consamption</source>
        <translation>Расход топлива 
по системе</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="27" />
        <source>Average fuel 
consamption, l/100km</source>
        <translation>Средний расход 
топлива, л/100км</translation>
    </message>
    <message>
        <location filename="../settingsdialogreport2.cpp" line="28" />
        <source>Average fuel 
consamption, l/h</source>
        <translation>Средний расход 
топлива, л/ч</translation>
    </message>
</context>
<context>
    <name>WdtReport13Class</name>
    <message>
        <location filename="../wdtreport13class.cpp" line="39" />
        <source>Детал. движения</source>
        <translation>Детал. движения</translation>
    </message>
    <message>
        <location filename="../wdtreport13class.cpp" line="45" />
        <source>Мин. время стоянки </source>
        <translation>Мин. время стоянки </translation>
    </message>
</context>
<context>
    <name>WdtReport19Class</name>
    <message>
        <location filename="../wdtreport19class.cpp" line="26" />
        <source>30</source>
        <translation>30</translation>
    </message>
    <message>
        <location filename="../wdtreport19class.cpp" line="30" />
        <source>Детализация движения</source>
        <translation>Детализация движения</translation>
    </message>
    <message>
        <location filename="../wdtreport19class.cpp" line="32" />
        <source>мин</source>
        <translation>мин</translation>
    </message>
</context>
<context>
    <name>WdtReport26Class</name>
    <message>
        <location filename="../wdtreport26class.cpp" line="20" />
        <source>Время без данных:</source>
        <translation>Время без данных:</translation>
    </message>
</context>
<context>
    <name>WdtReport27Class</name>
    <message>
        <location filename="../wdtreport27class.cpp" line="42" />
        <source> кг/л</source>
        <translation> кг/л</translation>
    </message>
</context>
<context>
    <name>WdtReport29Class</name>
    <message>
        <location filename="../wdtreport29class.cpp" line="21" />
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location filename="../wdtreport29class.cpp" line="22" />
        <source>Distance, km</source>
        <translation>Пробег, км</translation>
    </message>
    <message>
        <location filename="../wdtreport29class.cpp" line="24" />
        <source>Use distance as X axis</source>
        <translation>Пробег по оси X</translation>
    </message>
    <message>
        <location filename="../wdtreport29class.cpp" line="37" />
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <location filename="../wdtreport29class.cpp" line="37" />
        <source>Speed, km/h</source>
        <translation>Скорость, км/ч</translation>
    </message>
</context>
<context>
    <name>wdtreport1class</name>
    <message>
        <location filename="../wdtreport1class.cpp" line="29" />
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location filename="../wdtreport1class.cpp" line="50" />
        <source>Выбрать все</source>
        <translation>Выбрать все</translation>
    </message>
</context>
<context>
    <name>wdtreport4class</name>
    <message>
        <location filename="../wdtreport4class.cpp" line="40" />
        <source>Show address</source>
        <translation>Показывать адрес</translation>
    </message>
</context>
<context>
    <name>wdtreport9class</name>
    <message>
        <location filename="../wdtreport9class.cpp" line="39" />
        <source>Show address</source>
        <translation>Показывать адрес</translation>
    </message>
</context>
</TS>